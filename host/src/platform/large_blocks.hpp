#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where the C library puts large blocks: a plate paints a still of the whole screen (8 MB at
// 1920 × 1080) and drops it at every change, many times an hour. glibc raises its threshold
// for mapping a block on its own each time such a block is freed, so later stills land in the
// heap among small blocks, and the pages they leave behind are not given back. A fixed
// threshold keeps every large block mapped on its own and returned whole when freed.
namespace quillora::platform {

// The threshold: glibc's own starting value, kept instead of raised.
constexpr std::size_t kMapThresholdBytes = 128 * 1024;

// GLIBC_TUNABLES (`current`, empty when unset) with the map threshold added; a value that
// already sets one is the user's choice and comes back unchanged.
std::string tunables_with_map_threshold(std::string_view current, std::size_t bytes);

// Fixes the threshold for this process and, through GLIBC_TUNABLES, for the processes it
// starts afterwards (the web engine's). Call before any other thread is started.
void keep_large_blocks_mapped();

}  // namespace quillora::platform
