#include "devices/screen.hpp"

#include <cmath>

namespace quillora::devices {
namespace {

std::optional<double> number_in(const nlohmann::json& object, const char* key, double low, double high) {
  const auto value = object.find(key);
  if (value == object.end() || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number) || number < low || number > high) return std::nullopt;
  return number;
}

constexpr const char* kSources[] = {"model", "ruler", "unknown"};

}  // namespace

int Screen::device_width() const { return static_cast<int>(std::lround(css_width * ratio)); }
int Screen::device_height() const { return static_cast<int>(std::lround(css_height * ratio)); }

std::optional<Screen> read_screen(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  Screen screen;
  const auto width = number_in(value, "cssWidth", 1, 100000);
  const auto height = number_in(value, "cssHeight", 1, 100000);
  const auto ratio = number_in(value, "ratio", 0.25, 16);
  if (!width || !height || !ratio) return std::nullopt;
  screen.css_width = *width;
  screen.css_height = *height;
  screen.ratio = *ratio;
  const auto source = value.find("mmSource");
  if (source == value.end() || !source->is_string()) return std::nullopt;
  bool known = false;
  for (int i = 0; i < 3; ++i) {
    if (*source == kSources[i]) {
      screen.mm_source = static_cast<MillimetreSource>(i);
      known = true;
    }
  }
  if (!known) return std::nullopt;
  const auto mm = value.find("mm");
  if (mm != value.end() && !mm->is_null()) {
    if (!mm->is_object() || screen.mm_source == MillimetreSource::unknown) return std::nullopt;
    const auto mm_width = number_in(*mm, "width", 1, 10000);
    const auto mm_height = number_in(*mm, "height", 1, 10000);
    if (!mm_width || !mm_height) return std::nullopt;
    screen.mm = Millimetres{*mm_width, *mm_height};
  } else if (screen.mm_source != MillimetreSource::unknown) {
    return std::nullopt;
  }
  const auto model = value.find("model");
  if (model != value.end() && !model->is_null()) {
    if (!model->is_string() || model->get_ref<const std::string&>().size() > kModelMax) return std::nullopt;
    screen.model = model->get<std::string>();
  }
  return screen;
}

nlohmann::json to_json(const Screen& screen) {
  nlohmann::json value = {{"cssWidth", screen.css_width},
                          {"cssHeight", screen.css_height},
                          {"ratio", screen.ratio},
                          {"mm", nullptr},
                          {"mmSource", kSources[static_cast<int>(screen.mm_source)]},
                          {"model", nullptr}};
  if (screen.mm) value["mm"] = {{"width", screen.mm->width}, {"height", screen.mm->height}};
  if (screen.model) value["model"] = *screen.model;
  return value;
}

}  // namespace quillora::devices
