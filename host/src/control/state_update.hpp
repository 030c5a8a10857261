#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/command.hpp"
#include "app/core.hpp"

// The state over HTTP: one JSON object keyed by the core's command names, and
// a partial update in the same shape ({"background": "red", "lock": true}).
namespace quillora::control {

// What is wrong with an update, naming the field at fault as the sender wrote it.
struct FieldError {
  std::string field;
  std::string message;
};

// Every field is read before any is applied: one bad field refuses the whole update. The
// commands come in the table's order, whatever the body's.
std::variant<std::vector<app::Command>, FieldError> read_update(const nlohmann::json& body);

// Whether a Content-Type header names JSON ("application/json", parameters and case aside):
// an update sent as anything else is refused, as a form or text a page posts across sites
// without asking first would be.
bool json_media_type(std::optional<std::string_view> content_type);

// The state by command name, every field present (the table's settings, lock and
// fullscreen); no chart is null.
nlohmann::json state_json(const app::State& state);

}  // namespace quillora::control
