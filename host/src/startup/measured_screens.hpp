#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "startup/monitor.hpp"

// The ruler's measurements as the host keeps them, for starts before any page runs
// ("--size 25mm"): a JSON object in the user-data folder of millimetres per device pixel by
// monitor, under the page's own key for a monitor (its make, model and size in device pixels).
namespace quillora::startup {

// The file in the user-data folder that holds them.
inline constexpr std::string_view kMeasuredScreensFile = "screens.json";

// "<manufacturer>|<name>|<width>x<height>", the size in device pixels.
std::string measured_key(const Monitor& monitor);

// The measurement `text` (the file's content; anything unreadable counts as none) holds for `key`.
std::optional<double> measured_size(std::string_view text, std::string_view key);

// `text` with the measurement for `key` set, or removed when there is none.
std::string with_measurement(std::string_view text, std::string_view key, std::optional<double> mm_per_device_px);

}  // namespace quillora::startup
