#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// One parser per kind of plate value, shared by every way of controlling the plate (the
// command line, the page's reports, the automation pipe, the network). Each gives the value
// in the one form the page is sent, or a refusal that says what the kind accepts.
namespace quillora::app {

enum class ValueKind { colour, key_brightness, marker_type, marker_size, layout, scroll, chart, flag };

// Why a value or a command was not taken; one line, meant for the sender.
struct Refusal {
  std::string message;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

template <typename T>
using Parsed = std::variant<T, Refusal>;

// What a kind accepts, as usage texts and refusals say it, e.g. "a number from 10 to 100".
std::string accepts(ValueKind kind);

struct Colour {
  std::string text;  // "#rrggbb" in lower case, a palette name's colour too
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// A palette name, "#rgb" or "#rrggbb" in either case.
Parsed<Colour> parse_colour(std::string_view text);
// Whether the colour is as parse_colour gives it.
bool in_parsed_form(const Colour& colour);
// Whether black text reads better than white on the colour.
bool is_light(const Colour& colour);

// Stops of dimming: 0 down to -3, a whole number of thirds (returned exactly as thirds).
Parsed<double> parse_key_brightness(double stops);
// Digits with an optional fraction, as typed: no sign, exponent, "inf" or "nan".
std::optional<double> parse_plain_number(std::string_view text);

// Logical pixels, 10 to 100, fractions allowed.
Parsed<double> parse_marker_size(double pixels);
// The same from text, as a plain number.
Parsed<double> parse_marker_size(std::string_view text);
Parsed<std::string> parse_marker_type(std::string_view name);
Parsed<std::string> parse_layout(std::string_view name);

enum class Scroll { none, vertical, horizontal };
Parsed<Scroll> parse_scroll(std::string_view name);
std::string_view scroll_name(Scroll scroll);

// A calibration chart's id, or "none" for the plain key (an empty optional).
Parsed<std::optional<std::string>> parse_chart(std::string_view name);

// "on"/"off", "true"/"false".
Parsed<bool> parse_flag(std::string_view text);

}  // namespace quillora::app
