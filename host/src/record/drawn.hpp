#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/plate.hpp"

// What the page drew, as it describes it: the one description of a plate's geometry that the
// shot log and the marker export give. Positions are in device pixels of the plate (the
// window's inside), x to the right and y down from its top-left corner, pixel edges on whole
// numbers; millimetres are the same positions scaled by the screen's size where it is known.
namespace quillora::record {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Marker {
  int index = 0;
  std::string glyph;         // the marker type ("tag", "square", an icon's name)
  std::optional<int> tag_id;  // for tags
  Point centre;
  // Top-left, top-right, bottom-right, bottom-left: a tag's black square, or the box.
  std::array<Point, 4> corners;
  friend bool operator==(const Marker&, const Marker&) = default;
};

// The checkerboard's inner corners: `columns` × `rows` of them, `cell` apart from `first`.
struct Checkerboard {
  int columns = 0;
  int rows = 0;
  Point first;
  double cell = 0;
  friend bool operator==(const Checkerboard&, const Checkerboard&) = default;
};

// Grid lines every `spacing` device pixels (whole pixels, rounded down) from the top-left.
struct Grid {
  double spacing = 0;
  friend bool operator==(const Grid&, const Grid&) = default;
};

struct StMap {
  friend bool operator==(const StMap&, const StMap&) = default;
};

struct Drawn {
  std::string name;         // the plate's name as the page gives it
  app::PlateChange plate;   // the settings of the plate record the page drew
  int width = 0;            // device pixels
  int height = 0;
  double ratio = 1;         // device pixels per CSS pixel
  std::optional<double> mm_per_px;  // millimetres per device pixel, when known
  bool confirmed = false;  // measured by the user rather than reported by the monitor
  bool record = true;      // the user's switch for the shot log
  std::vector<Marker> markers;
  std::variant<std::monostate, Checkerboard, Grid, StMap> chart;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};

// Reads the page's description; nothing for one that is malformed or out of range.
std::optional<Drawn> read_drawn(const nlohmann::json& description);

// Whether the page drew `shown`: every setting its record gave is the plate's.
bool drew(const Drawn& drawn, const app::Plate& shown);

// The geometry as the shot log gives it: "markers" and "chart", in px and (when known) mm.
nlohmann::json geometry_json(const Drawn& drawn);

}  // namespace quillora::record
