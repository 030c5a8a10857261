#pragma once

#include <optional>
#include <string_view>

// The one protocol a device's socket offers: "quillora-join.<code>" at a first join,
// "quillora-device.<token>" at a rejoin. Only its shape is read here; whether the hub takes
// the code or the token is the hub's to say.
namespace quillora::devices {

inline constexpr std::string_view kJoinProtocol = "quillora-join.";
inline constexpr std::string_view kDeviceProtocol = "quillora-device.";

struct OfferedProtocol {
  enum class Kind { code, token };
  Kind kind;
  std::string_view credential;  // a view into the offered text
};

// The code (8 of Crockford's base32 characters, any case) or the token (64 hex digits)
// the text offers; nothing for anything else, a list of protocols included.
std::optional<OfferedProtocol> read_offered_protocol(std::string_view offered);

}  // namespace quillora::devices
