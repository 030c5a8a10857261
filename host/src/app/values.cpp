#include "app/values.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "plate_values.hpp"

namespace quillora::app {
namespace {

template <typename List, typename Name>
std::string join(const List& items, Name name, std::string_view last_separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last_separator : ", ";
    text += name(items[i]);
  }
  return text;
}

std::string_view itself(std::string_view text) { return text; }

std::string whole(double number) { return std::to_string(static_cast<long long>(number)); }

std::string in_quotes(std::string_view text) {
  std::string result = "'";
  result.append(text).push_back('\'');
  return result;
}

Refusal refuse(ValueKind kind, std::string_view given) {
  return Refusal{"accepts " + accepts(kind) + ", not " + in_quotes(given)};
}

Refusal refuse(ValueKind kind, double given) { return refuse(kind, nlohmann::json(given).dump()); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The channels of "#rgb" or "#rrggbb", or nothing.
std::optional<Colour> hex_colour(std::string_view text) {
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return std::nullopt;
  const std::size_t width = text.size() == 4 ? 1 : 2;
  int channels[3] = {};
  for (std::size_t c = 0; c < 3; ++c) {
    int value = 0;
    for (std::size_t d = 0; d < width; ++d) {
      const int digit = hex_digit(text[1 + c * width + d]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    channels[c] = width == 1 ? value * 17 : value;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  Colour colour{"#", static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                static_cast<std::uint8_t>(channels[2])};
  for (int channel : channels) {
    colour.text.push_back(kHex[channel >> 4]);
    colour.text.push_back(kHex[channel & 15]);
  }
  return colour;
}

template <typename List>
Parsed<std::string> one_of(const List& names, ValueKind kind, std::string_view value) {
  if (std::find(names.begin(), names.end(), value) == names.end()) return refuse(kind, value);
  return std::string(value);
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string accepts(ValueKind kind) {
  switch (kind) {
    case ValueKind::colour:
      return "#rrggbb or " + join(values::kPalette, [](const auto& entry) { return entry.name; }, ", ");
    case ValueKind::key_brightness:
      return "a number of stops from 0 to " + whole(values::kKeyBrightness.min) + " in steps of 1/" + whole(values::kKeyBrightness.steps_per_stop);
    case ValueKind::marker_type:
      return join(values::kMarkerTypes, itself, " or ");
    case ValueKind::marker_size:
      return "a number from " + whole(values::kMarkerSize.min) + " to " + whole(values::kMarkerSize.max);
    case ValueKind::layout:
      return join(values::kLayouts, itself, " or ");
    case ValueKind::scroll:
      return join(values::kScrollModes, itself, " or ");
    case ValueKind::chart:
      return join(values::kCharts, itself, ", ") + " or none";
    case ValueKind::flag:
      return "on or off";
  }
  return {};
}

Parsed<Colour> parse_colour(std::string_view text) {
  for (const auto& [name, value] : values::kPalette) {
    if (text == name) return *hex_colour(value);
  }
  if (auto colour = hex_colour(text)) return *colour;
  return refuse(ValueKind::colour, text);
}

bool in_parsed_form(const Colour& colour) {
  const auto parsed = parse_colour(colour.text);
  return std::holds_alternative<Colour>(parsed) && std::get<Colour>(parsed) == colour;
}

bool is_light(const Colour& colour) {
  const double luminance = (0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue) / 255.0;
  return luminance > 0.5;
}

Parsed<double> parse_key_brightness(double stops) {
  if (!(stops <= 0 && stops >= values::kKeyBrightness.min)) return refuse(ValueKind::key_brightness, stops);
  const double thirds = stops * values::kKeyBrightness.steps_per_stop;
  if (std::abs(thirds - std::round(thirds)) > 1e-6) return refuse(ValueKind::key_brightness, stops);
  const double whole = std::round(thirds);
  return whole == 0 ? 0.0 : whole / values::kKeyBrightness.steps_per_stop;
}

std::optional<double> parse_plain_number(std::string_view text) {
  const auto point = text.find('.');
  if (!all_digits(text.substr(0, point))) return std::nullopt;
  if (point != std::string_view::npos && !all_digits(text.substr(point + 1))) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

Parsed<double> parse_marker_size(double pixels) {
  if (!(pixels >= values::kMarkerSize.min && pixels <= values::kMarkerSize.max)) return refuse(ValueKind::marker_size, pixels);
  return pixels;
}

Parsed<double> parse_marker_size(std::string_view text) {
  if (const auto number = parse_plain_number(text)) {
    if (auto size = parse_marker_size(*number); std::holds_alternative<double>(size)) return size;
  }
  return refuse(ValueKind::marker_size, text);
}

Parsed<std::string> parse_marker_type(std::string_view name) {
  return one_of(values::kMarkerTypes, ValueKind::marker_type, name);
}

Parsed<std::string> parse_layout(std::string_view name) { return one_of(values::kLayouts, ValueKind::layout, name); }

Parsed<Scroll> parse_scroll(std::string_view name) {
  for (Scroll scroll : {Scroll::none, Scroll::vertical, Scroll::horizontal}) {
    if (name == scroll_name(scroll)) return scroll;
  }
  return refuse(ValueKind::scroll, name);
}

std::string_view scroll_name(Scroll scroll) {
  switch (scroll) {
    case Scroll::vertical:
      return "vertical";
    case Scroll::horizontal:
      return "horizontal";
    case Scroll::none:
      break;
  }
  return "none";
}

Parsed<std::optional<std::string>> parse_chart(std::string_view name) {
  if (name == "none") return std::optional<std::string>();
  const auto& plates = values::kCharts;
  if (std::find(plates.begin(), plates.end(), name) == plates.end()) return refuse(ValueKind::chart, name);
  return std::optional<std::string>(name);
}

Parsed<bool> parse_flag(std::string_view text) {
  if (text == "on" || text == "true") return true;
  if (text == "off" || text == "false") return false;
  return refuse(ValueKind::flag, text);
}

}  // namespace quillora::app
