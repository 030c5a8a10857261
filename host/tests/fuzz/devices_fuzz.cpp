// Any bytes as a device's socket message, through the one decoder the hub reads them with.
// A hello it takes holds a screen within its limits, and a name a device may ask for.
// The same bytes as the protocol a device's socket offers: what the hub takes is exactly one
// join code or one device token of the right shape, and the credential is the offer's tail.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "devices/device_message.hpp"
#include "devices/offered_protocol.hpp"

using namespace quillora::devices;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Crockford's base32 in either case: no I, L, O or U.
bool code_character(char c) {
  const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper >= '0' && upper <= '9') return true;
  return upper >= 'A' && upper <= 'Z' && upper != 'I' && upper != 'L' && upper != 'O' && upper != 'U';
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether `text` is `prefix` then exactly `length` characters that pass `allowed`.
bool shaped(std::string_view text, std::string_view prefix, std::size_t length, bool (*allowed)(char)) {
  if (!text.starts_with(prefix) || text.size() != prefix.size() + length) return false;
  const std::string_view rest = text.substr(prefix.size());
  return std::all_of(rest.begin(), rest.end(), allowed);
}

void offered(std::string_view text) {
  const auto offer = read_offered_protocol(text);
  const bool code = shaped(text, "quillora-join.", 8, code_character);
  const bool token = shaped(text, "quillora-device.", 64, hex_digit);
  require(offer.has_value() == (code || token));
  if (!offer) return;
  require(offer->kind == (code ? OfferedProtocol::Kind::code : OfferedProtocol::Kind::token));
  // The credential is the offer's own tail, not a copy or a part of it.
  require(offer->credential.data() + offer->credential.size() == text.data() + text.size());
  require(offer->credential.size() == (code ? 8u : 64u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  offered(text);
  const DeviceMessage message = read_device_message(text);
  const auto sane = [](const Screen& screen) {
    require(std::isfinite(screen.css_width) && screen.css_width >= 1 && screen.css_height >= 1 && screen.ratio >= 0.25);
    require(screen.device_width() >= 0 && screen.device_height() >= 0);
    require(!screen.mm || screen.mm_source != MillimetreSource::unknown);
  };
  if (const auto* hello = std::get_if<Hello>(&message)) {
    require(hello->name.size() <= kNameAskedMax);
    sane(hello->screen);
  }
  if (const auto* screen = std::get_if<ScreenChanged>(&message)) sane(screen->screen);
  if (const auto* invoke = std::get_if<Invoke>(&message)) {
    // The sheet's own operations never come from a device.
    require(!std::holds_alternative<quillora::bridge::SavePlate>(invoke->decision));
    require(!std::holds_alternative<quillora::bridge::QueryControl>(invoke->decision));
    require(!std::holds_alternative<quillora::bridge::SetControl>(invoke->decision));
  }
  if (size > kMessageMax) require(!std::holds_alternative<Hello>(message));
  return 0;
}
