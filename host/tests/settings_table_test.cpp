// Every row of the settings' table (ui/plate/values.ts) reaches each place made from it: the
// page's record, the servers' state, the command line and its --help.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/command.hpp"
#include "app/core.hpp"
#include "control/state_update.hpp"
#include "startup/command_line.hpp"

namespace quillora {
namespace {

// A setting's value as a command-line option writes it.
template <typename Value>
std::string as_text(const Value& value) {
  const nlohmann::json json = value.to_json();
  if (json.is_null()) return "none";
  return json.is_string() ? json.get<std::string>() : json.dump();
}

TEST(SettingsTable, EveryRowReachesTheRecordTheStateAndTheCommandLine) {
  const std::string help = startup::help_text();
  const nlohmann::json state = control::state_json(app::State{});
  const nlohmann::json record = app::to_json(app::as_change(app::Plate{}));
  std::size_t fields = 0;
  app::for_each_setting([&](const app::CommandRow& row, auto field, auto) {
    const std::string name(row.command);
    EXPECT_TRUE(state.contains(name)) << name << " in the state";
    if (row.flags.empty()) {
      EXPECT_TRUE(record.contains(row.field)) << name << " in the page's record";
      ++fields;
    }
    for (std::string_view flag : row.flags) {
      if (flag.empty()) continue;
      EXPECT_TRUE(record.contains(flag)) << name << " flag " << flag << " in the page's record";
      ++fields;
    }
    // The option gives its command, with any value the setting can hold (here its default).
    const std::string value = as_text(app::Plate{}.*field);
    const std::vector<std::string_view> arguments = {row.option, value};
    const auto parsed = startup::parse_command_line(arguments);
    ASSERT_TRUE(std::holds_alternative<startup::CommandLine>(parsed)) << row.option << " " << value;
    const auto& commands = std::get<startup::CommandLine>(parsed).options.commands;
    ASSERT_EQ(commands.size(), 1u) << row.option;
    EXPECT_EQ(app::command_name(commands[0]), row.command);
    // The state's value reads back as the same command.
    const auto again = app::parse_command(row.command, state[name]);
    ASSERT_TRUE(std::holds_alternative<app::Command>(again)) << name;
    EXPECT_EQ(std::get<app::Command>(again), commands[0]) << name;
  });
  EXPECT_EQ(record.size(), fields) << "nothing in the page's record but the table's fields";
  EXPECT_EQ(state.size(), app::kCommands.size() - 1) << "every command but reset in the state";

  for (const app::CommandRow& row : app::kCommands) {
    if (row.option.empty()) continue;
    std::string line = "  " + std::string(row.option);
    if (!row.placeholder.empty()) line.append(" ").append(row.placeholder);
    const auto at = help.find(line + " ");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_NE(help.find(row.help, at), std::string::npos) << row.option << "'s help line";
  }
}

}  // namespace
}  // namespace quillora
