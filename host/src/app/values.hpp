#pragma once

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "plate_values.hpp"

// The kinds of plate value, one type each, shared by every way of controlling the plate (the
// command line, the page's reports, the automation pipe, the network). A value of these
// types is made only by its parser, at the edge where it comes in, or from a constant the
// compiler checks; whoever holds one holds a value in the one form the page is sent.
namespace quillora::app {

// Why a value or a command was not taken; one line, meant for the sender.
struct Refusal {
  std::string message;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

template <typename T>
using Parsed = std::variant<T, Refusal>;

namespace detail {
// "accepts <what>, not '<given>'".
Refusal refuse(std::string_view accepts, std::string_view given);
Refusal refuse(std::string_view accepts, const nlohmann::json& given);
// "a, b, c or d".
std::string one_of_text(std::span<const std::string_view> names, bool or_none);
std::string number_text(double min, double max, double steps_per_unit, std::string_view unit);
// A decimal as typed: an optional minus sign, digits and an optional fraction; no plus sign,
// exponent, "inf" or "nan".
std::optional<double> decimal(std::string_view text);
// Whether `value` lies within [min, max] and, with steps, on a whole step (within rounding).
constexpr bool fits(double value, double min, double max, double steps_per_unit) {
  if (!(value >= min && value <= max)) return false;
  if (steps_per_unit == 0) return true;
  const double steps = value * steps_per_unit;
  const double nearest = static_cast<double>(static_cast<long long>(steps + (steps < 0 ? -0.5 : 0.5)));
  return steps - nearest <= 1e-6 && nearest - steps <= 1e-6;
}
// The value on its exact step (no -0): thirds of a stop as thirds.
double on_step(double value, double steps_per_unit);
// "a percentage of the screen's shorter side from 0 to 25 (5 or 5%), or millimetres from 0 to
// 100 (12mm)", and "or none".
std::string distance_text(double percent_max, double mm_max, double steps_per_unit, bool or_none);
// An amount on a step of a tenth or coarser, as the page writes it: "5", "12.5".
std::string amount_text(double amount, double steps_per_unit);
}  // namespace detail

// A colour: "#rrggbb" in lower case is its one spelling, whatever it was given as.
class Colour {
 public:
  // A colour written into the program as "#rrggbb" in lower case; anything else fails to compile.
  consteval explicit Colour(std::string_view text) : Colour(constant(text)) {}

  // A palette name, or "#rgb" or "#rrggbb" in either case (the table's colour syntax).
  static Parsed<Colour> parse(std::string_view text);
  // The same from JSON: a text.
  static Parsed<Colour> read(const nlohmann::json& value);
  // "#rrggbb or green, blue, …".
  static std::string accepts();

  std::string text() const;
  nlohmann::json to_json() const { return text(); }
  std::uint8_t red() const { return red_; }
  std::uint8_t green() const { return green_; }
  std::uint8_t blue() const { return blue_; }
  // Whether black text reads better than white on the colour.
  bool is_light() const;
  // Dimmed by `stops` in linear light, each channel rounded to 8 bits, as the page dims the key
  // (ui/plate/keyColour.ts): at 0 stops the colour itself.
  Colour dimmed(double stops) const;
  friend bool operator==(const Colour&, const Colour&) = default;

 private:
  constexpr Colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) : red_(red), green_(green), blue_(blue) {}
  static constexpr int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }
  static constexpr Colour constant(std::string_view text) {
    if (text.size() != 7 || text[0] != '#' || !std::all_of(text.begin() + 1, text.end(), [](char c) { return digit(c) >= 0; })) {
      throw std::invalid_argument("a colour constant is #rrggbb in lower case");
    }
    const auto channel = [&](std::size_t at) { return static_cast<std::uint8_t>(digit(text[at]) * 16 + digit(text[at + 1])); };
    return Colour(channel(1), channel(3), channel(5));
  }

  std::uint8_t red_;
  std::uint8_t green_;
  std::uint8_t blue_;
};

// A number within the table's `Limits` (min, max, steps_per_unit and unit; see values.ts).
template <const auto& Limits>
class Number {
 public:
  // A number written into the program; one outside the limits fails to compile.
  consteval explicit Number(double value) : value_(value) {
    if (!detail::fits(value, Limits.min, Limits.max, Limits.steps_per_unit)) throw std::invalid_argument("outside its limits");
  }

  static Parsed<Number> parse(double value) {
    if (!detail::fits(value, Limits.min, Limits.max, Limits.steps_per_unit)) {
      return detail::refuse(accepts(), nlohmann::json(value));
    }
    return Number(detail::on_step(value, Limits.steps_per_unit), Made{});
  }
  // A decimal as typed (see detail::decimal).
  static Parsed<Number> parse(std::string_view text) {
    if (const auto number = detail::decimal(text)) {
      if (auto parsed = parse(*number); std::holds_alternative<Number>(parsed)) return parsed;
    }
    return detail::refuse(accepts(), text);
  }
  // The same from JSON: a number.
  static Parsed<Number> read(const nlohmann::json& value) {
    if (!value.is_number()) return detail::refuse(accepts(), value);
    return parse(value.get<double>());
  }
  // "a number of stops from -3 to 0 in steps of 1/3".
  static std::string accepts() { return detail::number_text(Limits.min, Limits.max, Limits.steps_per_unit, Limits.unit); }

  double value() const { return value_; }
  nlohmann::json to_json() const { return value_; }
  friend bool operator==(const Number&, const Number&) = default;

 private:
  struct Made {};
  Number(double value, Made) : value_(value) {}
  double value_;
};

// One of the table's ids `Names`; with `OrNone`, or none ("none" as text, null in JSON).
template <const auto& Names, bool OrNone = false>
class Choice {
 public:
  static constexpr std::size_t kNone = Names.size();

  // A choice written into the program; an unknown id fails to compile.
  consteval explicit Choice(std::string_view name) : index_(find(name)) {
    if (index_ > kNone || (index_ == kNone && !OrNone)) throw std::invalid_argument("not one of its ids");
  }

  static Parsed<Choice> parse(std::string_view name) {
    const std::size_t found = find(name);
    if (found > kNone || (found == kNone && !OrNone)) return detail::refuse(accepts(), name);
    return Choice(found, Made{});
  }
  // The same from JSON: a text, or null for none.
  static Parsed<Choice> read(const nlohmann::json& value) {
    if (OrNone && value.is_null()) return Choice(kNone, Made{});
    if (!value.is_string()) return detail::refuse(accepts(), value);
    return parse(value.get_ref<const std::string&>());
  }
  // Kept in a record as one flag per id (`flags` parallel to the ids; an empty name is kept by
  // every flag off): one flag on, or all off.
  static Parsed<Choice> read_flags(const nlohmann::json& record, std::span<const std::string_view> flags) {
    std::size_t on = flags.size();
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags[i].empty()) continue;
      const auto found = record.find(flags[i]);
      if (found == record.end() || !found->is_boolean()) return detail::refuse("one flag on, or none", record);
      if (!found->get<bool>()) continue;
      if (on != flags.size()) return detail::refuse("one flag on, or none", record);
      on = i;
    }
    if (on == flags.size()) on = static_cast<std::size_t>(std::find(flags.begin(), flags.end(), "") - flags.begin());
    return Choice(on, Made{});
  }
  // "a, b or c".
  static std::string accepts() { return detail::one_of_text(Names, OrNone); }

  bool is_none() const { return index_ == kNone; }
  std::size_t index() const { return index_; }
  std::string_view name() const { return index_ == kNone ? std::string_view("none") : Names[index_]; }
  nlohmann::json to_json() const { return is_none() ? nlohmann::json(nullptr) : nlohmann::json(name()); }
  friend bool operator==(const Choice&, const Choice&) = default;

 private:
  struct Made {};
  Choice(std::size_t index, Made) : index_(index) {}
  // The id's place, kNone for "none", past it when unknown.
  static constexpr std::size_t find(std::string_view name) {
    for (std::size_t i = 0; i < Names.size(); ++i) {
      if (Names[i] == name) return i;
    }
    return name == "none" ? kNone : kNone + 1;
  }
  std::size_t index_;
};

// A distance from the screen's edges within the table's `Limits` (percent_max, mm_max and
// steps_per_unit; see values.ts): a percentage of the screen's shorter side ("5", "5%") or
// millimetres ("12mm"). Only the page turns it into pixels: it knows the screen's size,
// reported or measured. With `OrNone`, or none ("none" as text, null in JSON).
template <const auto& Limits, bool OrNone = false>
class Distance {
 public:
  enum class Unit { percent, mm };

  // The one distance written into the program, none; anything else fails to compile.
  consteval explicit Distance(std::string_view text) : amount_(0), unit_(Unit::percent), none_(true) {
    if (!OrNone || text != "none") throw std::invalid_argument("a distance constant is none");
  }

  static Parsed<Distance> parse(std::string_view text) {
    if (OrNone && text == "none") return Distance(0, Unit::percent, true);
    const Unit unit = text.ends_with("mm") ? Unit::mm : Unit::percent;
    std::string_view number = text;
    if (unit == Unit::mm) number.remove_suffix(2);
    else if (number.ends_with('%')) number.remove_suffix(1);
    const auto amount = detail::decimal(number);
    if (!amount || !fits(*amount, unit)) return detail::refuse(accepts(), text);
    return Distance(detail::on_step(*amount, Limits.steps_per_unit), unit, false);
  }
  // The same from JSON: a text, a number (a percentage), or null for none.
  static Parsed<Distance> read(const nlohmann::json& value) {
    if (OrNone && value.is_null()) return Distance(0, Unit::percent, true);
    if (value.is_string()) {
      if (auto parsed = parse(value.get_ref<const std::string&>()); std::holds_alternative<Distance>(parsed)) return parsed;
    } else if (value.is_number() && fits(value.get<double>(), Unit::percent)) {
      return Distance(detail::on_step(value.get<double>(), Limits.steps_per_unit), Unit::percent, false);
    }
    return detail::refuse(accepts(), value);
  }
  static std::string accepts() { return detail::distance_text(Limits.percent_max, Limits.mm_max, Limits.steps_per_unit, OrNone); }

  bool is_none() const { return none_; }
  double amount() const { return amount_; }
  Unit unit() const { return unit_; }
  // "5%", "12mm" or "none".
  std::string text() const {
    if (none_) return "none";
    return detail::amount_text(amount_, Limits.steps_per_unit) + (unit_ == Unit::mm ? "mm" : "%");
  }
  nlohmann::json to_json() const { return none_ ? nlohmann::json(nullptr) : nlohmann::json(text()); }
  friend bool operator==(const Distance&, const Distance&) = default;

 private:
  Distance(double amount, Unit unit, bool none) : amount_(amount), unit_(unit), none_(none) {}
  static bool fits(double amount, Unit unit) {
    return detail::fits(amount, 0, unit == Unit::mm ? Limits.mm_max : Limits.percent_max, Limits.steps_per_unit);
  }
  double amount_;
  Unit unit_;
  bool none_;
};

// "on"/"off", "true"/"false".
Parsed<bool> parse_flag(std::string_view text);

}  // namespace quillora::app
