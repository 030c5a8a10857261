#include "startup/measured_screens.hpp"

#include <nlohmann/json.hpp>

#include "plate_values.hpp"

namespace quillora::startup {
namespace {

constexpr double kMillimetresPerInch = 25.4;

// As dense as a screen may be, as the page's ruler allows.
bool believable(double mm_per_device_px) {
  const double density = kMillimetresPerInch / mm_per_device_px;
  return density >= values::kScreenPixelsPerInch.min && density <= values::kScreenPixelsPerInch.max;
}

nlohmann::json read(std::string_view text) {
  auto screens = nlohmann::json::parse(text, nullptr, false);
  return screens.is_object() ? screens : nlohmann::json::object();
}

}  // namespace

std::string measured_key(const Monitor& monitor) {
  return monitor.manufacturer + "|" + monitor.name + "|" + std::to_string(monitor.width * monitor.scale) + "x" +
         std::to_string(monitor.height * monitor.scale);
}

std::optional<double> measured_size(std::string_view text, std::string_view key) {
  const auto screens = read(text);
  const auto found = screens.find(std::string(key));
  if (found == screens.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!(value > 0) || !believable(value)) return std::nullopt;
  return value;
}

std::string with_measurement(std::string_view text, std::string_view key, std::optional<double> mm_per_device_px) {
  auto screens = read(text);
  if (mm_per_device_px && *mm_per_device_px > 0 && believable(*mm_per_device_px)) {
    screens[std::string(key)] = *mm_per_device_px;
  } else {
    screens.erase(std::string(key));
  }
  return screens.dump() + "\n";
}

}  // namespace quillora::startup
