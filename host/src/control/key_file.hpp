#pragma once

#include <filesystem>
#include <string>
#include <variant>

// The station's HTTP key: 256 random bits as 64 hex digits in a file only its user may read.
namespace quillora::control {

struct KeyError {
  std::string message;  // names the file, never its content
};

// Reads the key from `path`; when there is no file and `create` is set, makes one with a new
// random key (mode 0600, never following a link). A file that holds anything else than a key,
// or that others than its owner may read or write, is refused.
std::variant<std::string, KeyError> load_key(const std::filesystem::path& path, bool create);

}  // namespace quillora::control
