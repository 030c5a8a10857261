#include "app/values.hpp"

#include <charconv>
#include <cmath>
#include <regex>

#include "app/in_quotes.hpp"

namespace quillora::app {
namespace detail {
namespace {

// A limit as usage texts give it: a whole number, else as JSON writes it.
std::string limit_text(double number) {
  if (number == std::trunc(number)) return std::to_string(static_cast<long long>(number));
  return nlohmann::json(number).dump();
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Refusal refuse(std::string_view accepts, std::string_view given) {
  return Refusal{"accepts " + std::string(accepts) + ", not " + in_quotes(given)};
}

Refusal refuse(std::string_view accepts, const nlohmann::json& given) {
  return refuse(accepts, std::string_view(given.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

std::string one_of_text(std::span<const std::string_view> names, bool or_none) {
  std::string text;
  const std::size_t count = names.size() + (or_none ? 1 : 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    text += i < names.size() ? names[i] : std::string_view("none");
  }
  return text;
}

std::string number_text(double min, double max, double steps_per_unit, std::string_view unit) {
  std::string text = "a number";
  if (!unit.empty()) text.append(" of ").append(unit);
  // From the end nearer zero: "from 10 to 100", "from 0 to -3".
  const bool down = std::abs(max) <= std::abs(min) && max <= 0;
  text += " from " + limit_text(down ? max : min) + " to " + limit_text(down ? min : max);
  if (steps_per_unit != 0) text += " in steps of 1/" + limit_text(steps_per_unit);
  return text;
}

std::optional<double> decimal(std::string_view text) {
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  const auto point = digits.find('.');
  if (!all_digits(digits.substr(0, point))) return std::nullopt;
  if (point != std::string_view::npos && !all_digits(digits.substr(point + 1))) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

double on_step(double value, double steps_per_unit) {
  if (steps_per_unit == 0) return value;
  const double steps = std::round(value * steps_per_unit);
  return steps == 0 ? 0.0 : steps / steps_per_unit;
}

std::string distance_text(double percent_max, double mm_max, double steps_per_unit, bool or_none) {
  std::string text = "a percentage of the screen's shorter side from 0 to " + limit_text(percent_max) + " (5 or 5%), " +
                     (or_none ? "" : "or ") + "millimetres from 0 to " + limit_text(mm_max) + " (12mm)";
  if (steps_per_unit != 0) text += " in steps of 1/" + limit_text(steps_per_unit);
  if (or_none) text += ", or none";
  return text;
}

std::string amount_text(double amount, double steps_per_unit) {
  if (steps_per_unit == 0 || amount == std::trunc(amount)) return limit_text(amount);
  return nlohmann::json(on_step(amount, steps_per_unit)).dump();
}

}  // namespace detail

std::string Colour::accepts() {
  std::string names;
  for (const auto& entry : values::kPalette) names.append(names.empty() ? "" : ", ").append(entry.name);
  return "#rrggbb or " + names;
}

Parsed<Colour> Colour::parse(std::string_view text) {
  for (const auto& [name, value] : values::kPalette) {
    if (text == name) return constant(value);
  }
  static const std::regex syntax(values::kColourSyntax.begin(), values::kColourSyntax.end());
  if (!std::regex_match(text.begin(), text.end(), syntax)) return detail::refuse(accepts(), text);
  std::string digits;
  for (char c : text.substr(1)) {
    const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    digits.append(text.size() == 4 ? 2 : 1, lower);
  }
  return constant("#" + digits);
}

Parsed<Colour> Colour::read(const nlohmann::json& value) {
  if (!value.is_string()) return detail::refuse(accepts(), value);
  return parse(value.get_ref<const std::string&>());
}

std::string Colour::text() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (std::uint8_t channel : {red_, green_, blue_}) {
    text.push_back(kHex[channel >> 4]);
    text.push_back(kHex[channel & 15]);
  }
  return text;
}

bool Colour::is_light() const {
  const double luminance = (0.2126 * red_ + 0.7152 * green_ + 0.0722 * blue_) / 255.0;
  return luminance > 0.5;
}

Colour Colour::dimmed(double stops) const {
  if (stops == 0) return *this;
  const double gain = std::pow(2.0, stops);
  const auto dim = [gain](std::uint8_t channel) {
    const double encoded = channel / 255.0;
    const double light = std::clamp((encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4)) * gain, 0.0, 1.0);
    const double back = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::clamp(std::round(back * 255), 0.0, 255.0));
  };
  return Colour(dim(red_), dim(green_), dim(blue_));
}

Parsed<bool> parse_flag(std::string_view text) {
  if (text == "on" || text == "true") return true;
  if (text == "off" || text == "false") return false;
  return detail::refuse("on or off", text);
}

}  // namespace quillora::app
