#include "control/plate_update.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace quillora::control {

std::variant<std::vector<app::Command>, FieldError> read_update(const nlohmann::json& body) {
  if (!body.is_object()) return FieldError{"body", "expected a JSON object"};
  std::vector<app::Command> commands;
  for (const auto& item : body.items()) {
    const std::string& field = item.key();
    // Fields are read in name order; a reset among them would undo some and not others.
    if (field == "reset") return FieldError{field, "reset is its own request (POST /reset)"};
    auto parsed = app::parse_command(field, item.value());
    if (auto* refusal = std::get_if<app::Refusal>(&parsed)) return FieldError{field, std::move(refusal->message)};
    commands.push_back(std::get<app::Command>(std::move(parsed)));
  }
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
  const app::Plate& plate = state.plate;
  return {
      {"background", plate.background_color},
      {"key-brightness", plate.key_brightness},
      {"chart", plate.chart ? nlohmann::json(*plate.chart) : nlohmann::json(nullptr)},
      {"marker-colour", plate.icon_color},
      {"marker-type", plate.icon_name},
      {"marker-size", plate.icon_size},
      {"layout", plate.markers_pattern},
      {"scroll", app::scroll_name(plate.scroll)},
      {"lock", state.locked},
      {"fullscreen", state.fullscreen},
  };
}

}  // namespace quillora::control
