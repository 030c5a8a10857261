#include "control/state_update.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace quillora::control {

std::variant<std::vector<app::Command>, FieldError> read_update(const nlohmann::json& body) {
  if (!body.is_object()) return FieldError{"body", "expected a JSON object"};
  std::vector<app::Command> commands;
  for (const auto& item : body.items()) {
    const std::string& field = item.key();
    // A reset among them would undo some and not others.
    if (field == "reset") return FieldError{field, "reset is its own request (POST /reset)"};
    auto parsed = app::parse_command(field, item.value());
    if (auto* refusal = std::get_if<app::Refusal>(&parsed)) return FieldError{field, std::move(refusal->message)};
    commands.push_back(std::get<app::Command>(std::move(parsed)));
  }
  // In the table's order, as the command line's: a background before the key's brightness.
  app::in_table_order(commands);
  return commands;
}

bool json_media_type(std::optional<std::string_view> content_type) {
  if (!content_type) return false;
  std::string_view type = content_type->substr(0, content_type->find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  constexpr std::string_view kJson = "application/json";
  return type.size() == kJson.size() &&
         std::equal(type.begin(), type.end(), kJson.begin(), [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

nlohmann::json state_json(const app::State& state) {
  nlohmann::json json = nlohmann::json::object();
  app::for_each_setting([&](const app::CommandRow& row, auto field, auto) { json[row.command] = (state.plate.*field).to_json(); });
  json[app::kCommands[app::command_index<app::SetLock>()].command] = state.locked;
  json[app::kCommands[app::command_index<app::SetFullscreen>()].command] = state.fullscreen;
  return json;
}

}  // namespace quillora::control
