#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/plate.hpp"
#include "app/values.hpp"

// The typed commands that change the plate, the lock and the fullscreen state, whoever sends
// them, and the parsers that make them from a name and a value.
namespace quillora::app {

struct SetBackground {  // the plain key in this colour (no calibration chart over it)
  Colour colour;
};
struct SetKeyBrightness {
  double stops = 0;
};
struct SetMarkerColour {
  Colour colour;
};
struct SetMarkerType {
  std::string name;
};
struct SetMarkerSize {
  double pixels = 0;
};
struct SetLayout {
  std::string name;
};
struct SetScroll {
  Scroll scroll = Scroll::none;
};
struct SetChart {
  std::optional<std::string> id;  // none: the plain key
};
struct SetLock {
  bool locked = false;
};
struct SetFullscreen {
  bool fullscreen = false;
};
struct ResetPlate {};  // every plate setting back to its default

using Command = std::variant<SetBackground, SetKeyBrightness, SetMarkerColour, SetMarkerType, SetMarkerSize, SetLayout,
                             SetScroll, SetChart, SetLock, SetFullscreen, ResetPlate>;

// The commands' names, as adapters spell them: "background", "key-brightness",
// "marker-colour", "marker-type", "marker-size", "layout", "scroll", "chart", "lock",
// "fullscreen", "reset".
std::string_view command_name(const Command& command);

// A command from its name and a JSON value: a text for colours and names, a number for
// brightness and size, a boolean for lock and fullscreen, none (null) for reset. The refusal
// names the command, e.g. "marker-size accepts a number from 10 to 100, not '5'".
Parsed<Command> parse_command(std::string_view name, const nlohmann::json& value);
// The same from text values (an OSC string, a query parameter): numbers and flags as text.
Parsed<Command> parse_command_text(std::string_view name, std::string_view value);
// One command as a JSON object {"command": name, "value": value}, given as text.
Parsed<Command> parse_command_json(std::string_view text);

// What the command does to the plate, or nothing for the lock and fullscreen.
std::optional<PlateChange> plate_change(const Command& command);

}  // namespace quillora::app
