#include "record/drawn.hpp"

#include <cmath>

namespace quillora::record {
namespace {

using nlohmann::json;

constexpr double kCoordinateMax = 1e6;
constexpr std::size_t kMarkersMax = 1000;
constexpr std::size_t kTextMax = 200;

std::optional<double> number(const json& value, double low = -kCoordinateMax, double high = kCoordinateMax) {
  if (!value.is_number()) return std::nullopt;
  const double n = value.get<double>();
  if (!std::isfinite(n) || n < low || n > high) return std::nullopt;
  return n;
}

std::optional<int> whole(const json& value, int low, int high) {
  if (!value.is_number_integer()) return std::nullopt;
  const auto n = value.get<std::int64_t>();
  if (n < low || n > high) return std::nullopt;
  return static_cast<int>(n);
}

std::optional<std::string> text(const json& value) {
  if (!value.is_string() || value.get_ref<const std::string&>().size() > kTextMax) return std::nullopt;
  return value.get<std::string>();
}

std::optional<Point> point(const json& value) {
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  const auto x = number(value[0]);
  const auto y = number(value[1]);
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

const json& field(const json& object, const char* key) {
  static const json missing;
  const auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

std::optional<Marker> read_marker(const json& value) {
  if (!value.is_object()) return std::nullopt;
  Marker marker;
  const auto index = whole(field(value, "index"), 0, static_cast<int>(kMarkersMax));
  const auto glyph = text(field(value, "glyph"));
  const auto centre = point(field(value, "centre"));
  const json& corners = field(value, "corners");
  if (!index || !glyph || !centre || !corners.is_array() || corners.size() != 4) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto corner = point(corners[i]);
    if (!corner) return std::nullopt;
    marker.corners[i] = *corner;
  }
  const json& tag = field(value, "tagId");
  if (!tag.is_null()) {
    marker.tag_id = whole(tag, 0, 100000);
    if (!marker.tag_id) return std::nullopt;
  }
  marker.index = *index;
  marker.glyph = *glyph;
  marker.centre = *centre;
  return marker;
}

bool read_chart(const json& value, Drawn& drawn) {
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  const auto kind = text(field(value, "kind"));
  if (kind == "checkerboard") {
    const auto columns = whole(field(value, "columns"), 1, 100000);
    const auto rows = whole(field(value, "rows"), 1, 100000);
    const auto first = point(field(value, "first"));
    const auto cell = number(field(value, "cell"), 1, kCoordinateMax);
    if (!columns || !rows || !first || !cell) return false;
    drawn.chart = Checkerboard{*columns, *rows, *first, *cell};
    return true;
  }
  if (kind == "grid") {
    const auto spacing = number(field(value, "spacing"), 0, kCoordinateMax);
    if (!spacing) return false;
    drawn.chart = Grid{*spacing};
    return true;
  }
  if (kind == "stmap") {
    drawn.chart = StMap{};
    return true;
  }
  return false;
}

json pair(Point p) { return json::array({p.x, p.y}); }

json in_mm(Point p, double scale) { return json::array({p.x * scale, p.y * scale}); }

}  // namespace

std::optional<Drawn> read_drawn(const json& description) {
  if (!description.is_object()) return std::nullopt;
  Drawn drawn;
  const auto name = text(field(description, "name"));
  const json& plate = field(description, "plate");
  const auto width = whole(field(description, "width"), 1, 100000);
  const auto height = whole(field(description, "height"), 1, 100000);
  const auto ratio = number(field(description, "ratio"), 0.01, 100);
  const json& scale = field(description, "mmPerDevicePx");
  const json& confirmed = field(description, "confirmed");
  const json& record = field(description, "record");
  const json& markers = field(description, "markers");
  if (!name || !plate.is_object() || !width || !height || !ratio || !confirmed.is_boolean() || !markers.is_array() ||
      markers.size() > kMarkersMax || !(record.is_null() || record.is_boolean())) {
    return std::nullopt;
  }
  if (!scale.is_null()) {
    drawn.mm_per_px = number(scale, 1e-4, 100);
    if (!drawn.mm_per_px) return std::nullopt;
  }
  for (const json& each : markers) {
    auto marker = read_marker(each);
    if (!marker) return std::nullopt;
    drawn.markers.push_back(std::move(*marker));
  }
  if (!read_chart(field(description, "chart"), drawn)) return std::nullopt;
  drawn.name = *name;
  drawn.plate = app::read_plate_change(plate);
  drawn.width = *width;
  drawn.height = *height;
  drawn.ratio = *ratio;
  drawn.confirmed = confirmed.get<bool>();
  drawn.record = record.is_null() || record.get<bool>();
  return drawn;
}

bool drew(const Drawn& drawn, const app::Plate& shown) {
  app::Plate plate = shown;
  app::apply(plate, drawn.plate);
  return plate == shown;
}

json geometry_json(const Drawn& drawn) {
  const double mm = drawn.mm_per_px.value_or(0);
  const bool known = drawn.mm_per_px.has_value();
  json markers = json::array();
  for (const Marker& marker : drawn.markers) {
    json corners_px = json::array();
    json corners_mm = json::array();
    for (const Point& corner : marker.corners) {
      corners_px.push_back(pair(corner));
      corners_mm.push_back(in_mm(corner, mm));
    }
    json entry = {
        {"index", marker.index},
        {"glyph", marker.glyph},
        {"centrePx", pair(marker.centre)},
        {"cornersPx", std::move(corners_px)},
        {"centreMm", known ? in_mm(marker.centre, mm) : json(nullptr)},
        {"cornersMm", known ? std::move(corners_mm) : json(nullptr)},
    };
    if (marker.tag_id) entry["tagId"] = *marker.tag_id;
    markers.push_back(std::move(entry));
  }
  json chart = nullptr;
  if (const auto* board = std::get_if<Checkerboard>(&drawn.chart)) {
    chart = {
        {"kind", "checkerboard"},
        {"innerCorners", json::array({board->columns, board->rows})},
        {"firstCornerPx", pair(board->first)},
        {"cellPx", board->cell},
        {"firstCornerMm", known ? in_mm(board->first, mm) : json(nullptr)},
        {"cellMm", known ? json(board->cell * mm) : json(nullptr)},
    };
  } else if (const auto* grid = std::get_if<Grid>(&drawn.chart)) {
    chart = {{"kind", "grid"}, {"spacingPx", grid->spacing}, {"spacingMm", known ? json(grid->spacing * mm) : json(nullptr)}};
  } else if (std::holds_alternative<StMap>(drawn.chart)) {
    chart = {{"kind", "stmap"}};
  }
  return {{"markers", std::move(markers)}, {"chart", std::move(chart)}};
}

}  // namespace quillora::record
