#include "record/plate_export.hpp"

#include <glib.h>

#include <array>
#include <charconv>
#include <utility>

#include "record/shot_log.hpp"

namespace quillora::record {

PlateCapture::PlateCapture(const app::Core& core, int width_px, int height_px, bool want_still)
    : core_(core), width_px_(width_px), height_px_(height_px), want_still_(want_still) {}

void PlateCapture::drawn(const Drawn& drawn) {
  drawn_ = drawn;
}

void PlateCapture::still(const std::optional<std::string>& png_base64) {
  auto png = png_base64 ? decode_png(*png_base64) : std::nullopt;
  png_ = png ? std::move(*png) : std::vector<std::uint8_t>();
}

std::optional<Captured> PlateCapture::result() const {
  if (!drawn_ || drawn_->width != width_px_ || drawn_->height != height_px_) return std::nullopt;
  if (!drew(*drawn_, core_.state().plate)) return std::nullopt;
  if (!want_still_) return Captured{*drawn_, {}};
  // A still is dropped by every change of the plate, so one of the described size is of it.
  if (png_size(png_) != std::pair{width_px_, height_px_}) return std::nullopt;
  return Captured{*drawn_, png_};
}

std::optional<std::pair<int, int>> png_size(const std::vector<std::uint8_t>& png) {
  // The signature (8 bytes), then the IHDR chunk: length, type, width and height big-endian.
  constexpr std::size_t kWidthAt = 16;
  if (png.size() < kWidthAt + 8) return std::nullopt;
  const auto number = [&](std::size_t at) {
    return static_cast<int>((std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
                             std::uint32_t{png[at + 2]} << 8 | std::uint32_t{png[at + 3]}) & 0x7fffffffU);
  };
  return std::pair{number(kWidthAt), number(kWidthAt + 4)};
}

namespace {

// Three decimals (micrometres) with a point whatever the locale: GTK sets the user's.
std::string millimetres(double value) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 3).ptr;
  return std::string(text.data(), end);
}

}  // namespace

std::optional<std::string> markers_csv(const Drawn& drawn) {
  if (!drawn.mm_per_px) return std::nullopt;
  std::string csv = "name,x_mm,y_mm,z_mm\n";
  for (const Marker& marker : drawn.markers) {
    const std::string name = marker.tag_id ? "tag" + std::to_string(*marker.tag_id) : "marker" + std::to_string(marker.index);
    csv += name + "," + millimetres(marker.centre.x * *drawn.mm_per_px) + "," +
           millimetres(marker.centre.y * *drawn.mm_per_px) + ",0\n";
  }
  return csv;
}

std::optional<std::string> write_whole_file(const std::string& path, const std::string& bytes) {
  GError* error = nullptr;
  if (g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), &error)) return std::nullopt;
  std::string reason = error->message;
  g_error_free(error);
  return reason;
}

}  // namespace quillora::record
