// Any bytes as a device's socket message, through the one decoder the hub reads them with.
// A hello it takes holds a screen within its limits, and a name a device may ask for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "devices/device_message.hpp"

using namespace quillora::devices;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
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
