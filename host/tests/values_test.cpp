#include "app/values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quillora::app {
namespace {

std::string shown(const Parsed<Colour>& parsed) {
  if (const auto* refusal = std::get_if<Refusal>(&parsed)) return "refused: " + refusal->message;
  const auto& c = std::get<Colour>(parsed);
  return c.text + " " + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

TEST(Values, ColoursComeInOneForm) {
  const std::string accepted = "#rrggbb or green, blue, black, grey, white, red";
  const struct {
    const char* given;
    std::string expected;
  } cases[] = {
      {"blue", "#0047bb 0,71,187"},  // a palette name: the swatch, spelt as any other colour
      {"#0047BB", "#0047bb 0,71,187"},
      {"#AbC", "#aabbcc 170,187,204"},
      {"#000", "#000000 0,0,0"},
      {"Blue", "refused: accepts " + accepted + ", not 'Blue'"},
      {"#0047b", "refused: accepts " + accepted + ", not '#0047b'"},
      {"#0047bg", "refused: accepts " + accepted + ", not '#0047bg'"},
      {"0047bb", "refused: accepts " + accepted + ", not '0047bb'"},
      {"", "refused: accepts " + accepted + ", not ''"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(parse_colour(c.given)), c.expected) << c.given;
}

TEST(Values, LightColoursTakeBlackText) {
  EXPECT_TRUE(is_light(std::get<Colour>(parse_colour("white"))));
  EXPECT_FALSE(is_light(std::get<Colour>(parse_colour("green"))));
  EXPECT_FALSE(is_light(std::get<Colour>(parse_colour("blue"))));
}

TEST(Values, NumbersInRangeAndStep) {
  EXPECT_EQ(std::get<double>(parse_key_brightness(-1.0 / 3)), -1.0 / 3);
  EXPECT_EQ(std::get<double>(parse_key_brightness(-0.3333333333)), -1.0 / 3);
  EXPECT_EQ(std::get<double>(parse_key_brightness(-3)), -3);
  EXPECT_FALSE(std::signbit(std::get<double>(parse_key_brightness(-0.0))));
  for (double refused : {0.5, -3.3333333, -0.5, std::nan("")}) {
    EXPECT_TRUE(std::holds_alternative<Refusal>(parse_key_brightness(refused))) << refused;
  }
  EXPECT_EQ(std::get<double>(parse_marker_size(10.0)), 10);
  EXPECT_EQ(std::get<double>(parse_marker_size(62.5)), 62.5);
  for (double refused : {9.99, 100.01, std::nan(""), HUGE_VAL}) {
    EXPECT_TRUE(std::holds_alternative<Refusal>(parse_marker_size(refused))) << refused;
  }
  EXPECT_EQ(std::get<double>(parse_marker_size(std::string_view("62.5"))), 62.5);
  for (const char* refused : {"5e1", "50.", ".5", "-50", "nan", "inf", "", "5"}) {
    EXPECT_EQ(std::get<Refusal>(parse_marker_size(std::string_view(refused))).message,
              std::string("accepts a number from 10 to 100, not '") + refused + "'");
  }
}

TEST(Values, NamesFromTheirLists) {
  EXPECT_EQ(std::get<std::string>(parse_marker_type("tag")), "tag");
  EXPECT_EQ(std::get<Refusal>(parse_marker_type("star")).message,
            "accepts add, close, ellipse, square, round or tag, not 'star'");
  EXPECT_EQ(std::get<std::string>(parse_layout("none")), "none");
  EXPECT_TRUE(std::holds_alternative<Refusal>(parse_layout("pattern6")));
  EXPECT_EQ(std::get<Scroll>(parse_scroll("horizontal")), Scroll::horizontal);
  EXPECT_EQ(std::get<Refusal>(parse_scroll("diagonal")).message, "accepts vertical, horizontal or none, not 'diagonal'");
  EXPECT_EQ(std::get<std::optional<std::string>>(parse_chart("stmap")), "stmap");
  EXPECT_EQ(std::get<std::optional<std::string>>(parse_chart("none")), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<Refusal>(parse_chart("zebra")));
  EXPECT_EQ(std::get<bool>(parse_flag("on")), true);
  EXPECT_EQ(std::get<bool>(parse_flag("false")), false);
  EXPECT_TRUE(std::holds_alternative<Refusal>(parse_flag("1")));
}

}  // namespace
}  // namespace quillora::app
