#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/plate.hpp"
#include "app/values.hpp"

// The typed commands that change the plate, the lock and the fullscreen state, whoever sends
// them (Command and kCommands are generated from the table in ui/plate/values.ts), and the
// parsers that make them from a name and a value.
namespace quillora::app {

// The place of a kind of command among Command's types, and so in kCommands.
template <typename Kind, std::size_t I = 0>
constexpr std::size_t command_index() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Command>, Kind>) return I;
  else return command_index<Kind, I + 1>();
}

// The command's name, as adapters spell it ("background", "marker-type", "lock", "reset", …).
std::string_view command_name(const Command& command);
// The command's row of the table.
const CommandRow& command_row(const Command& command);

// A command from its name and a JSON value: a text for colours and names, a number for
// brightness and size, a boolean for a flag, none (null) for reset. The refusal names the
// command, e.g. "marker-size accepts a number from 10 to 100, not '5'".
Parsed<Command> parse_command(std::string_view name, const nlohmann::json& value);
// The same from text values (an OSC string, a query parameter, the command line): numbers
// and flags as text.
Parsed<Command> parse_command_text(std::string_view name, std::string_view value);
// One command as a JSON object {"command": name, "value": value}, given as text.
Parsed<Command> parse_command_json(std::string_view text);

// Puts commands in the table's order, those of one kind as they came: the order in which
// commands that come together apply (a background before the key's brightness).
void in_table_order(std::vector<Command>& commands);

// What the command does to the plate, or nothing for the lock and fullscreen. A background is
// the plain key in its colour: undimmed, without a chart.
std::optional<PlateChange> plate_change(const Command& command);
// What the commands do to the plate, one after the other.
PlateChange plate_change(std::span<const Command> commands);

}  // namespace quillora::app
