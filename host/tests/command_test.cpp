#include "app/command.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace quillora::app {
namespace {

// The command's name and the plate change it makes (or its lock / fullscreen), or the refusal.
std::string shown(const Parsed<Command>& parsed) {
  if (const auto* refusal = std::get_if<Refusal>(&parsed)) return std::string("refused: ").append(refusal->message);
  const Command& command = std::get<Command>(parsed);
  std::string text(command_name(command));
  if (const auto change = plate_change(command)) text.append(" ").append(to_json(*change).dump());
  if (const auto* lock = std::get_if<SetLock>(&command)) text += lock->value ? " on" : " off";
  if (const auto* full = std::get_if<SetFullscreen>(&command)) text += full->value ? " on" : " off";
  return text;
}

TEST(Commands, EveryCommandFromJson) {
  const struct {
    const char* message;
    std::string expected;
  } cases[] = {
      // The plain key in the colour: no chart, undimmed.
      {R"({"command":"background","value":"blue"})",
       R"(background {"backgroundColor":"#0047bb","backgroundPattern":null,"keyBrightness":0.0})"},
      {R"({"command":"key-brightness","value":-1})", R"(key-brightness {"keyBrightness":-1.0})"},
      {R"({"command":"marker-colour","value":"#FFF"})", R"(marker-colour {"iconColor":"#ffffff"})"},
      {R"({"command":"marker-type","value":"square"})", R"(marker-type {"iconName":"square"})"},
      {R"({"command":"marker-size","value":72.5})", R"(marker-size {"iconSize":72.5})"},
      {R"({"command":"layout","value":"pattern5"})", R"(layout {"markersPattern":"pattern5"})"},
      {R"({"command":"scroll","value":"vertical"})",
       R"(scroll {"infiniteScroll":true,"infiniteScrollHorizontal":false})"},
      {R"({"command":"chart","value":"grid"})", R"(chart {"backgroundPattern":"grid"})"},
      {R"({"command":"chart","value":null})", R"(chart {"backgroundPattern":null})"},
      {R"({"command":"chart","value":"none"})", R"(chart {"backgroundPattern":null})"},
      {R"({"command":"lock","value":true})", "lock on"},
      {R"({"command":"fullscreen","value":false})", "fullscreen off"},
      {R"({"command":"reset"})", "reset " + to_json(as_change(Plate{})).dump()},
      // Refusals: each names the command and what it accepts.
      {R"({"command":"marker-size","value":5})", "refused: marker-size accepts a number from 10 to 100, not '5.0'"},
      {R"({"command":"marker-size","value":"50"})", R"(refused: marker-size accepts a number from 10 to 100, not '"50"')"},
      {R"({"command":"background","value":"teal"})",
       "refused: background accepts #rrggbb or green, blue, black, grey, white, red, not 'teal'"},
      {R"({"command":"key-brightness","value":-0.5})",
       "refused: key-brightness accepts a number of stops from 0 to -3 in steps of 1/3, not '-0.5'"},
      {R"({"command":"lock","value":"yes"})", R"(refused: lock accepts on or off, not '"yes"')"},
      {R"({"command":"lock"})", "refused: lock accepts on or off, not 'null'"},
      {R"({"command":"reset","value":1})", "refused: reset takes no value"},
      {R"({"command":"shutdown"})",
       "refused: unknown command 'shutdown' (known: background, key-brightness, chart, marker-colour, marker-type, "
       "marker-size, layout, marker-inset, scroll, fullscreen, lock, reset)"},
      {R"({"command":"layout","value":"pattern1","extra":1})", "refused: unknown field 'extra'"},
      {R"(["layout"])", R"(refused: a command is a JSON object {"command": name, "value": value})"},
      {R"({"command":"layout")", R"(refused: a command is a JSON object {"command": name, "value": value})"},
      {R"({"command":7})", R"(refused: "command" must be a command's name)"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(parse_command_json(c.message)), c.expected) << c.message;
}

TEST(Commands, TextValuesGoThroughTheSameParsers) {
  const struct {
    const char* name;
    const char* value;
    std::string expected;
  } cases[] = {
      {"marker-size", "62.5", R"(marker-size {"iconSize":62.5})"},
      {"marker-size", "5e1", "refused: marker-size accepts a number from 10 to 100, not '5e1'"},
      {"key-brightness", "-2.3333333333", R"(key-brightness {"keyBrightness":-2.3333333333333335})"},
      {"key-brightness", "-0x1", "refused: key-brightness accepts a number of stops from 0 to -3 in steps of 1/3, not '-0x1'"},
      {"key-brightness", "", "refused: key-brightness accepts a number of stops from 0 to -3 in steps of 1/3, not ''"},
      {"lock", "on", "lock on"},
      {"fullscreen", "off", "fullscreen off"},
      {"reset", "", R"(reset {"backgroundColor":"#009933")"},
      {"reset", "now", "refused: reset takes no value"},
      {"glyph", "add", "refused: unknown command 'glyph'"},
  };
  // Each result begins with the expected text (the reset's whole record is shown above).
  for (const auto& c : cases) {
    const std::string got = shown(parse_command_text(c.name, c.value));
    EXPECT_TRUE(got.starts_with(c.expected)) << c.name << " " << c.value << ": " << got;
  }
}

}  // namespace
}  // namespace quillora::app
