#include "startup/physical_size.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "plate_values.hpp"

namespace quillora::startup {
namespace {

constexpr double kMillimetresPerInch = 25.4;

// Sizes displays report in place of their own: the aspect ratio scaled by 1, 10 or 100.
bool is_aspect_ratio(int long_side, int short_side) {
  for (const int scale : {1, 10, 100}) {
    if (short_side == 9 * scale && long_side == 16 * scale) return true;
    if (short_side == 10 * scale && long_side == 16 * scale) return true;
  }
  return false;
}

// At most one decimal, none when it is whole: "25", "33.2".
std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string shown = text;
  if (shown.ends_with(".0")) shown.resize(shown.size() - 2);
  return shown;
}

}  // namespace

std::optional<PhysicalSize> plausible_size(const Monitor& monitor) {
  int width_mm = monitor.width_mm;
  int height_mm = monitor.height_mm;
  if (width_mm <= 0 || height_mm <= 0 || monitor.width <= 0 || monitor.height <= 0 || monitor.scale <= 0) {
    return std::nullopt;
  }
  if (is_aspect_ratio(std::max(width_mm, height_mm), std::min(width_mm, height_mm))) return std::nullopt;
  if ((width_mm > height_mm) != (monitor.width > monitor.height) && width_mm != height_mm &&
      monitor.width != monitor.height) {
    std::swap(width_mm, height_mm);
  }
  const double across = monitor.width * monitor.scale * kMillimetresPerInch / width_mm;
  const double down = monitor.height * monitor.scale * kMillimetresPerInch / height_mm;
  for (const double density : {across, down}) {
    if (density < values::kScreenPixelsPerInch.min || density > values::kScreenPixelsPerInch.max) return std::nullopt;
  }
  if (std::abs(across - down) > kMaxDensityMismatch * std::max(across, down)) return std::nullopt;
  return PhysicalSize{.width_mm = static_cast<double>(width_mm), .height_mm = static_cast<double>(height_mm)};
}

double millimetres_per_pixel(const Monitor& monitor, const PhysicalSize& size) {
  return size.width_mm / monitor.width;
}

std::variant<double, SizeRefused> pixels_for_millimetres(double millimetres, const Monitor* monitor,
                                                        std::optional<double> measured) {
  const std::string asked = "--size " + number_text(millimetres) + "mm";
  const auto size = monitor != nullptr ? plausible_size(*monitor) : std::nullopt;
  if (monitor == nullptr || (!size && !measured)) {
    return SizeRefused{asked + ": this monitor does not report a believable physical size; give --size in pixels"};
  }
  const double per_pixel = measured ? *measured * monitor->scale : millimetres_per_pixel(*monitor, *size);
  const double pixels = millimetres / per_pixel;
  if (pixels < values::kMarkerSize.min || pixels > values::kMarkerSize.max) {
    return SizeRefused{asked + " is " + number_text(pixels) + " pixels on this monitor; --size accepts " +
                       number_text(values::kMarkerSize.min) + " to " + number_text(values::kMarkerSize.max) + " pixels"};
  }
  return pixels;
}

}  // namespace quillora::startup
