#include "control/refusal_line.hpp"

namespace quillora::control {
namespace {

constexpr std::size_t kMaxMessage = 200;

}  // namespace

std::string refusal_line(std::string_view peer, std::string_view message) {
  std::string line = "control: refused ";
  line.append(peer).append(": ");
  std::size_t written = 0;
  for (const char c : message) {
    if (written++ == kMaxMessage) {
      line += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      line.push_back(c);
    } else {
      constexpr char kDigits[] = "0123456789abcdef";
      line.append("\\x").push_back(kDigits[byte >> 4]);
      line.push_back(kDigits[byte & 15]);
    }
  }
  return line;
}

}  // namespace quillora::control
