#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillora::control {

// 32 bytes from the system's random source as 64 lower-case hex digits, for keys, tokens and
// nonces; nothing when that source cannot be read.
std::optional<std::string> random_hex();

// Fills `bytes` from the same source; false when it cannot be read.
bool random_bytes(std::span<std::uint8_t> bytes);

}  // namespace quillora::control
