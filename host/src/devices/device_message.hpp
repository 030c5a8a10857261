#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/plate.hpp"
#include "bridge/bridge.hpp"
#include "devices/screen.hpp"
#include "plate_values.hpp"

// The one decoder of what a device sends its hub over the socket (JSON text messages). Every
// message is read whole and checked here before anything acts on it.
namespace quillora::devices {

// Longest message, and longest one carrying a still (reportStill's PNG as base64), as the
// page's table declares them.
inline constexpr std::size_t kMessageMax = static_cast<std::size_t>(values::kDeviceLimits.message_bytes);
inline constexpr std::size_t kStillMessageMax = static_cast<std::size_t>(values::kDeviceLimits.still_message_bytes);
// Largest still a device may send, decoded, and that in base64.
inline constexpr std::size_t kStillMax = static_cast<std::size_t>(values::kDeviceLimits.still_bytes);
inline constexpr std::size_t kStillBase64Max = (kStillMax + 2) / 3 * 4;
// Longest name a device may ask for.
inline constexpr std::size_t kNameAskedMax = 63;

// The first message: who the device is and what it shows.
struct Hello {
  std::string name;  // asked for; empty: the hub picks one
  Screen screen;
  std::optional<app::PlateChange> plate;
  bool locked = false;
  bool fullscreen = false;
  bool changed_away = false;
};

// A window-bridge request; its decision is the desktop page's (bridge::decide_operation),
// and the operations that are not for a device are refused as the bridge refuses an unknown one.
struct Invoke {
  std::uint64_t id = 0;
  bridge::Decision decision;
};

struct ScreenChanged {
  Screen screen;
};

struct FullscreenChanged {
  bool fullscreen = false;
};

// Not a message of the protocol; `too_large` when over its size (closed with 1009).
struct Malformed {
  std::string why;
  bool too_large = false;
};

using DeviceMessage = std::variant<Hello, Invoke, ScreenChanged, FullscreenChanged, Malformed>;

DeviceMessage read_device_message(std::string_view text);

}  // namespace quillora::devices
