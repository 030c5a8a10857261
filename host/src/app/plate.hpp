#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "app/values.hpp"
#include "plate_values.hpp"

// The plate record: the whole screen's settings, by the names the page gives its fields.
namespace quillora::app {

// Starts as the default plate.
struct Plate {
  std::string background_color{values::kDefaultPlate.background_color};  // backgroundColor
  double key_brightness = values::kDefaultPlate.key_brightness;          // keyBrightness
  // backgroundPattern: a calibration chart; none: the plain key
  std::optional<std::string> chart{values::kDefaultPlate.background_pattern};
  std::string icon_color{values::kDefaultPlate.icon_color};            // iconColor
  std::string icon_name{values::kDefaultPlate.icon_name};              // iconName: the marker type
  double icon_size = values::kDefaultPlate.icon_size;                  // iconSize: the marker size
  std::string markers_pattern{values::kDefaultPlate.markers_pattern};  // markersPattern: the layout
  // infiniteScroll, infiniteScrollHorizontal
  Scroll scroll = values::kDefaultPlate.infinite_scroll              ? Scroll::vertical
                  : values::kDefaultPlate.infinite_scroll_horizontal ? Scroll::horizontal
                                                                     : Scroll::none;
  friend bool operator==(const Plate&, const Plate&) = default;
};

// Part of a plate; a field left out stays as it is.
struct PlateChange {
  std::optional<std::string> background_color;
  std::optional<double> key_brightness;
  std::optional<std::optional<std::string>> chart;
  std::optional<std::string> icon_color;
  std::optional<std::string> icon_name;
  std::optional<double> icon_size;
  std::optional<std::string> markers_pattern;
  std::optional<Scroll> scroll;
  friend bool operator==(const PlateChange&, const PlateChange&) = default;

  bool empty() const { return *this == PlateChange{}; }
};

// The whole plate as a change.
PlateChange whole(const Plate& plate);
void apply(Plate& plate, const PlateChange& change);
// `later` over `earlier`: what applying one then the other changes.
void merge(PlateChange& earlier, const PlateChange& later);

// The page's own field names: {"backgroundColor": …, "infiniteScroll": …, …}; only the
// fields the change holds (a scroll gives both scroll fields).
nlohmann::json to_json(const PlateChange& change);

// The fields of a plate record (the page's names) that the value parsers take; the others
// are left out.
PlateChange read_plate_change(const nlohmann::json& record);

// A plate record as the page reports it, read over `known`: each field that the value
// parsers take replaces the known one; fields they refuse (or do not know) keep it.
Plate read_reported_plate(const nlohmann::json& record, const Plate& known);

}  // namespace quillora::app
