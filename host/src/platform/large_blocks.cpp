#include "platform/large_blocks.hpp"

#include <malloc.h>

#include <cstdlib>

namespace quillora::platform {
namespace {

constexpr std::string_view kTunable = "glibc.malloc.mmap_threshold";

// Whether the colon-separated `name=value` list sets `name`.
bool sets(std::string_view tunables, std::string_view name) {
  while (!tunables.empty()) {
    const std::size_t end = tunables.find(':');
    const std::string_view entry = tunables.substr(0, end);
    if (entry.substr(0, entry.find('=')) == name) return true;
    if (end == std::string_view::npos) break;
    tunables.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string tunables_with_map_threshold(std::string_view current, std::size_t bytes) {
  if (sets(current, kTunable)) return std::string(current);
  std::string tunables(current);
  if (!tunables.empty()) tunables += ':';
  tunables += std::string(kTunable) + "=" + std::to_string(bytes);
  return tunables;
}

void keep_large_blocks_mapped() {
  const char* current = std::getenv("GLIBC_TUNABLES");
  const std::string_view given = current == nullptr ? std::string_view{} : std::string_view{current};
  // A threshold the user set already holds in this process, as glibc read it at start.
  if (sets(given, kTunable)) return;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThresholdBytes));
  setenv("GLIBC_TUNABLES", tunables_with_map_threshold(given, kMapThresholdBytes).c_str(), 1);
}

}  // namespace quillora::platform
