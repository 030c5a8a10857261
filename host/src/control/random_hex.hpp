#pragma once

#include <optional>
#include <string>

namespace quillora::control {

// 32 bytes from the system's random source as 64 lower-case hex digits, for keys, tokens and
// nonces; nothing when that source cannot be read.
std::optional<std::string> random_hex();

}  // namespace quillora::control
