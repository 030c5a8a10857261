#include "startup/start_record.hpp"

#include <nlohmann/json.hpp>

#include "startup/physical_size.hpp"

namespace quillora::startup {

std::string start_record_json(const StartOptions& options, const Monitor* shown) {
  const Plate& asked = options.plate;
  nlohmann::json plate = nlohmann::json::object();
  if (asked.background_color) {
    // Exactly the asked colour, as the window's pre-painted one: no calibration chart over it and
    // no dimming of a remembered key brightness.
    plate["backgroundColor"] = *asked.background_color;
    plate["backgroundPattern"] = nullptr;
    plate["keyBrightness"] = 0;
  }
  if (asked.icon_color) plate["iconColor"] = *asked.icon_color;
  if (asked.icon_name) plate["iconName"] = *asked.icon_name;
  if (asked.icon_size) plate["iconSize"] = *asked.icon_size;
  if (asked.markers_pattern) plate["markersPattern"] = *asked.markers_pattern;
  if (asked.scroll) {
    plate["infiniteScroll"] = *asked.scroll == app::Scroll::vertical;
    plate["infiniteScrollHorizontal"] = *asked.scroll == app::Scroll::horizontal;
  }
  nlohmann::json record = nlohmann::json::object();
  if (!plate.empty()) record["plate"] = std::move(plate);
  if (options.locked) record["locked"] = true;
  if (options.fullscreen) record["fullscreen"] = true;
  if (shown != nullptr) {
    const auto size = plausible_size(*shown);
    record["monitor"] = {
        {"name", shown->name},
        {"manufacturer", shown->manufacturer},
        {"width", shown->width},
        {"height", shown->height},
        {"scale", shown->scale},
        {"widthMm", size ? size->width_mm : shown->width_mm},
        {"heightMm", size ? size->height_mm : shown->height_mm},
        {"plausible", size.has_value()},
    };
  }
  return record.dump();
}

}  // namespace quillora::startup
