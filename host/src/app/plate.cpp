#include "app/plate.hpp"

#include <functional>
#include <nlohmann/json.hpp>

namespace quillora::app {
namespace {

template <typename T>
void take(std::optional<T>& into, const std::optional<T>& from) {
  if (from) into = from;
}

template <typename T>
void take(T& into, const std::optional<T>& from) {
  if (from) into = *from;
}

// Sets `into` from a parsed value; a refusal leaves it as it is.
template <typename T, typename To, typename Project = std::identity>
void take_parsed(To& into, const Parsed<T>& parsed, Project project = {}) {
  if (const T* value = std::get_if<T>(&parsed)) into = project(*value);
}



}  // namespace

PlateChange whole(const Plate& plate) {
  return PlateChange{plate.background_color, plate.key_brightness, plate.chart, plate.icon_color,
                     plate.icon_name,        plate.icon_size,      plate.markers_pattern, plate.scroll};
}

void apply(Plate& plate, const PlateChange& change) {
  take(plate.background_color, change.background_color);
  take(plate.key_brightness, change.key_brightness);
  take(plate.chart, change.chart);
  take(plate.icon_color, change.icon_color);
  take(plate.icon_name, change.icon_name);
  take(plate.icon_size, change.icon_size);
  take(plate.markers_pattern, change.markers_pattern);
  take(plate.scroll, change.scroll);
}

void merge(PlateChange& earlier, const PlateChange& later) {
  take(earlier.background_color, later.background_color);
  take(earlier.key_brightness, later.key_brightness);
  take(earlier.chart, later.chart);
  take(earlier.icon_color, later.icon_color);
  take(earlier.icon_name, later.icon_name);
  take(earlier.icon_size, later.icon_size);
  take(earlier.markers_pattern, later.markers_pattern);
  take(earlier.scroll, later.scroll);
}

nlohmann::json to_json(const PlateChange& change) {
  nlohmann::json record = nlohmann::json::object();
  if (change.background_color) record["backgroundColor"] = *change.background_color;
  if (change.key_brightness) record["keyBrightness"] = *change.key_brightness;
  if (change.chart) record["backgroundPattern"] = change.chart->has_value() ? nlohmann::json(**change.chart) : nullptr;
  if (change.icon_color) record["iconColor"] = *change.icon_color;
  if (change.icon_name) record["iconName"] = *change.icon_name;
  if (change.icon_size) record["iconSize"] = *change.icon_size;
  if (change.markers_pattern) record["markersPattern"] = *change.markers_pattern;
  if (change.scroll) {
    record["infiniteScroll"] = *change.scroll == Scroll::vertical;
    record["infiniteScrollHorizontal"] = *change.scroll == Scroll::horizontal;
  }
  return record;
}

PlateChange read_plate_change(const nlohmann::json& record) {
  PlateChange change;
  if (!record.is_object()) return change;
  const auto text = [&](const char* key) -> const std::string* {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
  };
  const auto number = [&](const char* key) -> std::optional<double> {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
  };
  const auto flag = [&](const char* key) -> std::optional<bool> {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
  };
  // A colour in its one spelling, however the page (or an older start) wrote it.
  const auto spelt = [](const Colour& colour) { return colour.text; };
  if (const auto* given = text("backgroundColor")) take_parsed(change.background_color, parse_colour(*given), spelt);
  if (const auto given = number("keyBrightness")) take_parsed(change.key_brightness, parse_key_brightness(*given));
  if (const auto found = record.find("backgroundPattern"); found != record.end()) {
    if (found->is_null()) {
      change.chart = std::optional<std::string>();
    } else if (found->is_string() && found->get_ref<const std::string&>() != "none") {
      take_parsed(change.chart, parse_chart(found->get_ref<const std::string&>()));
    }
  }
  if (const auto* given = text("iconColor")) take_parsed(change.icon_color, parse_colour(*given), spelt);
  if (const auto* given = text("iconName")) take_parsed(change.icon_name, parse_marker_type(*given));
  if (const auto given = number("iconSize")) take_parsed(change.icon_size, parse_marker_size(*given));
  if (const auto* given = text("markersPattern")) take_parsed(change.markers_pattern, parse_layout(*given));
  const auto vertical = flag("infiniteScroll");
  const auto horizontal = flag("infiniteScrollHorizontal");
  if (vertical && horizontal && !(*vertical && *horizontal)) {
    change.scroll = *vertical ? Scroll::vertical : *horizontal ? Scroll::horizontal : Scroll::none;
  }
  return change;
}

Plate read_reported_plate(const nlohmann::json& record, const Plate& known) {
  Plate plate = known;
  apply(plate, read_plate_change(record));
  return plate;
}

}  // namespace quillora::app
