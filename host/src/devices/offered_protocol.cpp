#include "devices/offered_protocol.hpp"

#include <algorithm>

#include "devices/join_code.hpp"

namespace quillora::devices {
namespace {

constexpr std::string_view kCodeCharacters = "0123456789ABCDEFGHJKMNPQRSTVWXYZabcdefghjkmnpqrstvwxyz";
constexpr std::string_view kHexDigits = "0123456789abcdefABCDEF";
constexpr std::size_t kTokenLength = 64;

bool made_of(std::string_view text, std::string_view allowed) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

}  // namespace

std::optional<OfferedProtocol> read_offered_protocol(std::string_view offered) {
  if (offered.starts_with(kJoinProtocol)) {
    const std::string_view code = offered.substr(kJoinProtocol.size());
    if (code.size() != kJoinCodeLength || !made_of(code, kCodeCharacters)) return std::nullopt;
    return OfferedProtocol{OfferedProtocol::Kind::code, code};
  }
  if (offered.starts_with(kDeviceProtocol)) {
    const std::string_view token = offered.substr(kDeviceProtocol.size());
    if (token.size() != kTokenLength || !made_of(token, kHexDigits)) return std::nullopt;
    return OfferedProtocol{OfferedProtocol::Kind::token, token};
  }
  return std::nullopt;
}

}  // namespace quillora::devices
