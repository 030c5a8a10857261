#pragma once

#include <optional>
#include <string>
#include <variant>

#include "startup/monitor.hpp"

// A monitor's size in millimetres as far as it can be believed (no GTK). Displays report
// their size from the EDID, and many report nothing (0), an aspect ratio in its place
// (16 × 9, 160 × 90, 1600 × 900 and the 16 : 10 forms) or a density no screen has.
namespace quillora::startup {

// A reported size must give a density in values::kScreenPixelsPerInch both ways. Pixels are square: the widths and the heights must give densities this close.
inline constexpr double kMaxDensityMismatch = 0.15;

struct PhysicalSize {
  double width_mm = 0;  // oriented like the monitor's pixels
  double height_mm = 0;
};

// The reported size when it passes every check, turned to the pixels' orientation (some
// drivers report a rotated panel's unrotated size); nothing when it cannot be believed.
std::optional<PhysicalSize> plausible_size(const Monitor& monitor);

// Millimetres per logical pixel (a marker's size unit) across the monitor.
double millimetres_per_pixel(const Monitor& monitor, const PhysicalSize& size);

// "--size 25mm" in logical pixels on `monitor`, or the one line refusing it: the monitor's
// size is unknown, or the size comes to a number of pixels outside what --size accepts.
struct SizeRefused {
  std::string message;
};
// A measurement with the ruler (millimetres per device pixel) wins over what the monitor reports.
std::variant<double, SizeRefused> pixels_for_millimetres(double millimetres, const Monitor* monitor,
                                                        std::optional<double> measured = std::nullopt);

}  // namespace quillora::startup
