#include "app/values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/plate.hpp"

namespace quillora::app {
namespace {

using KeyBrightness = decltype(Plate::key_brightness);
using MarkerSize = decltype(Plate::marker_size);
using MarkerType = decltype(Plate::marker_type);
using Chart = decltype(Plate::chart);
using Scroll = decltype(Plate::scroll);

std::string shown(const Parsed<Colour>& parsed) {
  if (const auto* refusal = std::get_if<Refusal>(&parsed)) return "refused: " + refusal->message;
  const auto& c = std::get<Colour>(parsed);
  return c.text() + " " + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

template <typename T>
std::string refusal(const Parsed<T>& parsed) {
  const auto* refused = std::get_if<Refusal>(&parsed);
  return refused != nullptr ? refused->message : "taken";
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
      {"#0047bb\n", "refused: accepts " + accepted + ", not '#0047bb\n'"},
      {"", "refused: accepts " + accepted + ", not ''"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(Colour::parse(c.given)), c.expected) << c.given;
  EXPECT_EQ(std::get<Colour>(Colour::parse("blue")), Colour("#0047bb"));
}

TEST(Values, LightColoursTakeBlackText) {
  EXPECT_TRUE(Colour("#ffffff").is_light());
  EXPECT_FALSE(Colour("#009933").is_light());
  EXPECT_FALSE(Colour("#0047bb").is_light());
}

// The page's own dimming (ui/plate/keyColour.ts's dimByStops) gives these.
TEST(Values, ColoursDimAsThePageDimsThem) {
  EXPECT_EQ(Colour("#0047bb").dimmed(0), Colour("#0047bb"));
  EXPECT_EQ(Colour("#0047bb").dimmed(-1).text(), "#003289");
  EXPECT_EQ(Colour("#009933").dimmed(-1.0 / 3).text(), "#008a2d");
  EXPECT_EQ(Colour("#ffffff").dimmed(-3).text(), "#636363");
}

TEST(Values, NumbersInRangeAndStep) {
  EXPECT_EQ(std::get<KeyBrightness>(KeyBrightness::parse(-1.0 / 3)).value(), -1.0 / 3);
  EXPECT_EQ(std::get<KeyBrightness>(KeyBrightness::parse(-0.3333333333)).value(), -1.0 / 3);
  EXPECT_EQ(std::get<KeyBrightness>(KeyBrightness::parse(-3.0)).value(), -3);
  EXPECT_FALSE(std::signbit(std::get<KeyBrightness>(KeyBrightness::parse(-0.0)).value()));
  for (double refused : {0.5, -3.3333333, -0.5, std::nan("")}) {
    EXPECT_TRUE(std::holds_alternative<Refusal>(KeyBrightness::parse(refused))) << refused;
  }
  EXPECT_EQ(std::get<MarkerSize>(MarkerSize::parse(10.0)).value(), 10);
  EXPECT_EQ(std::get<MarkerSize>(MarkerSize::parse(62.5)).value(), 62.5);
  for (double refused : {9.99, 100.01, std::nan(""), HUGE_VAL}) {
    EXPECT_TRUE(std::holds_alternative<Refusal>(MarkerSize::parse(refused))) << refused;
  }
  EXPECT_EQ(std::get<MarkerSize>(MarkerSize::parse(std::string_view("62.5"))).value(), 62.5);
  for (const char* refused : {"5e1", "50.", ".5", "-50", "+50", "nan", "inf", "", "5"}) {
    EXPECT_EQ(refusal(MarkerSize::parse(std::string_view(refused))), std::string("accepts a number from 10 to 100, not '") + refused + "'");
  }
  EXPECT_EQ(std::get<KeyBrightness>(KeyBrightness::parse(std::string_view("-2.3333333333"))).value(), -7.0 / 3);
  EXPECT_EQ(refusal(KeyBrightness::parse(std::string_view("-0x1"))),
            "accepts a number of stops from 0 to -3 in steps of 1/3, not '-0x1'");
}

struct DistanceLimits {
  double percent_max;
  double mm_max;
  double steps_per_unit;
};
constexpr DistanceLimits kInset{25, 100, 10};
using Inset = Distance<kInset, true>;

TEST(Values, DistancesInPercentOrMillimetres) {
  const auto text = [](const Parsed<Inset>& parsed) {
    return std::holds_alternative<Inset>(parsed) ? std::get<Inset>(parsed).text() : "refused: " + std::get<Refusal>(parsed).message;
  };
  for (const auto& [given, taken] : std::initializer_list<std::pair<const char*, const char*>>{
           {"5", "5%"}, {"5%", "5%"}, {"12.5%", "12.5%"}, {"0.3", "0.3%"}, {"25", "25%"}, {"-0", "0%"},
           {"12mm", "12mm"}, {"100mm", "100mm"}, {"0.1mm", "0.1mm"}, {"none", "none"}}) {
    EXPECT_EQ(text(Inset::parse(given)), taken) << given;
  }
  const std::string accepts =
      "accepts a percentage of the screen's shorter side from 0 to 25 (5 or 5%), millimetres from 0 to 100 (12mm) in steps "
      "of 1/10, or none, not ";
  for (const char* refused : {"26", "25.01", "-1", "101mm", "12 mm", "12MM", "mm", "%", "5e1", "0.05", "12cm", ""}) {
    EXPECT_EQ(text(Inset::parse(refused)), "refused: " + accepts + "'" + refused + "'") << refused;
  }
  EXPECT_EQ(text(Inset::read(nlohmann::json(7.5))), "7.5%");
  // OSC's 32-bit floats come a little off their step.
  EXPECT_EQ(text(Inset::read(nlohmann::json(static_cast<float>(0.1)))), "0.1%");
  EXPECT_EQ(text(Inset::read(nlohmann::json("12mm"))), "12mm");
  EXPECT_TRUE(std::get<Inset>(Inset::read(nullptr)).is_none());
  EXPECT_EQ(text(Inset::read(nlohmann::json(true))), "refused: " + accepts + "'true'");
  EXPECT_EQ(text(Inset::read(nlohmann::json(30))), "refused: " + accepts + "'30'");
  const Inset mm = std::get<Inset>(Inset::parse("12.5mm"));
  EXPECT_EQ(mm.unit(), Inset::Unit::mm);
  EXPECT_EQ(mm.amount(), 12.5);
  EXPECT_EQ(mm.to_json(), "12.5mm");
  EXPECT_EQ(Inset("none").to_json(), nullptr);
}

TEST(Values, NamesFromTheirLists) {
  EXPECT_EQ(std::get<MarkerType>(MarkerType::parse("tag")).name(), "tag");
  EXPECT_EQ(refusal(MarkerType::parse("star")), "accepts add, close, ellipse, square, round or tag, not 'star'");
  EXPECT_EQ(refusal(MarkerType::parse("none")), "accepts add, close, ellipse, square, round or tag, not 'none'");
  EXPECT_EQ(std::get<Scroll>(Scroll::parse("none")).name(), "none");
  EXPECT_EQ(refusal(Scroll::parse("diagonal")), "accepts vertical, horizontal or none, not 'diagonal'");
  EXPECT_EQ(std::get<Chart>(Chart::parse("stmap")).to_json(), "stmap");
  EXPECT_TRUE(std::get<Chart>(Chart::parse("none")).is_none());
  EXPECT_TRUE(std::get<Chart>(Chart::read(nullptr)).is_none());
  EXPECT_EQ(refusal(Chart::parse("zebra")), "accepts checkerboard, grid, stmap or none, not 'zebra'");
  EXPECT_EQ(refusal(MarkerType::read(nullptr)), "accepts add, close, ellipse, square, round or tag, not 'null'");
  EXPECT_EQ(std::get<bool>(parse_flag("on")), true);
  EXPECT_EQ(std::get<bool>(parse_flag("false")), false);
  EXPECT_TRUE(std::holds_alternative<Refusal>(parse_flag("1")));
}

}  // namespace
}  // namespace quillora::app
