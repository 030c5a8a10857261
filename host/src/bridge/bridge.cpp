#include "bridge/bridge.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace quillora::bridge {
namespace {

using nlohmann::json;

Reject malformed(std::string_view what) { return Reject{"malformed request: " + std::string(what)}; }

// The token at the head of a message that is not JSON, as the bridge script writes it first:
// `{"token":"<token>"`, whitespace allowed between the parts. Empty when there is none.
std::string_view leading_token(std::string_view message) {
  std::size_t at = 0;
  const auto skip_space = [&] {
    while (at < message.size() && (message[at] == ' ' || message[at] == '\t' || message[at] == '\n' || message[at] == '\r')) ++at;
  };
  const auto take = [&](std::string_view part) {
    skip_space();
    if (message.substr(at, part.size()) != part) return false;
    at += part.size();
    return true;
  };
  if (!take("{") || !take("\"token\"") || !take(":") || !take("\"")) return {};
  const std::size_t end = message.find('"', at);
  if (end == std::string_view::npos) return {};
  return message.substr(at, end - at);
}

}  // namespace

bool tokens_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

Decision decide(std::string_view message, std::string_view token, std::span<const std::string_view> labels) {
  // Nothing about a message is answered before its token is known to be right: a page
  // without the token gets no reply of any kind, malformed or not.
  json request;
  try {
    request = json::parse(message);
  } catch (const json::exception&) {
    // Also raised for numbers beyond the range of a double, even though the text is JSON, and
    // for a lone surrogate, which JSON.stringify writes as an escape. The bridge's own script
    // puts the token first, so its requests still get an answer the page can log.
    if (!token.empty() && tokens_equal(leading_token(message), token)) return malformed("not valid JSON");
    return Drop{"bridge: malformed request dropped"};
  }
  if (!request.is_object()) return Drop{"bridge: malformed request dropped"};
  const auto given = request.find("token");
  if (given == request.end() || !given->is_string()) return Drop{"bridge: request without a token dropped"};
  if (token.empty() || !tokens_equal(given->get_ref<const std::string&>(), token)) {
    return Drop{"bridge: request with a wrong token dropped"};
  }

  const auto window = request.find("window");
  if (window == request.end() || !window->is_string()) return malformed("\"window\" must be a string");
  const auto operation = request.find("operation");
  if (operation == request.end() || !operation->is_string()) return malformed("\"operation\" must be a string");
  const auto args = request.find("args");
  if (args != request.end() && !args->is_object()) return malformed("\"args\" must be an object");

  const std::string& label = window->get_ref<const std::string&>();
  if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
    return Reject{"window \"" + label + "\" not found"};
  }
  return decide_operation(operation->get_ref<const std::string&>(), args == request.end() ? nullptr : &*args, label,
                          message.size());
}

Decision decide_operation(std::string_view name, const nlohmann::json* args_given, std::string_view label,
                          std::size_t message_size) {
  // Without "args", every member an operation looks for is missing.
  static const json kNone = json::object();
  const bool none = args_given == nullptr;
  const json& given = none ? kNone : *args_given;
  if (name == "isFullscreen") return QueryFullscreen{std::string(label)};
  if (name == "setFullscreen") {
    if (none) return malformed("\"args\" must be an object with a boolean \"fullscreen\"");
    const auto fullscreen = given.find("fullscreen");
    if (fullscreen == given.end() || !fullscreen->is_boolean()) {
      return malformed("\"args.fullscreen\" must be a boolean");
    }
    return app::SetFullscreen{fullscreen->get<bool>()};
  }
  if (name == "reportState") {
    if (none) return malformed("\"args\" must be an object with a boolean \"locked\"");
    const auto locked = given.find("locked");
    if (locked == given.end() || !locked->is_boolean()) return malformed("\"args.locked\" must be a boolean");
    const auto plate = given.find("plate");
    if (plate != given.end() && !plate->is_object()) return malformed("\"args.plate\" must be an object");
    const auto applied = given.find("applied");
    if (applied != given.end() && !applied->is_number_unsigned()) {
      return malformed("\"args.applied\" must be a whole number");
    }
    return ReportState{locked->get<bool>(), plate != given.end() ? std::optional(app::read_plate_change(*plate)) : std::nullopt,
                       applied != given.end() ? applied->get<std::uint64_t>() : 0};
  }
  if (name == "reportField") {
    const auto field = given.find("field");
    if (none || field == given.end()) return malformed("\"args.field\" must be null or an object");
    if (field->is_null()) return ReportField{};
    if (!field->is_object()) return malformed("\"args.field\" must be null or an object");
    const auto axis = field->find("axis");
    if (axis == field->end() || !axis->is_string() || (*axis != "vertical" && *axis != "horizontal")) {
      return malformed("\"args.field.axis\" must be \"vertical\" or \"horizontal\"");
    }
    const auto whole = [&](const char* key, std::int64_t low, std::int64_t high) -> std::optional<int> {
      const auto value = field->find(key);
      if (value == field->end() || !value->is_number_integer()) return std::nullopt;
      const auto number = value->get<std::int64_t>();
      if (number < low || number > high) return std::nullopt;
      return static_cast<int>(number);
    };
    const auto spacing = whole("spacing", 1, 100000);
    const auto offset = whole("offset", 0, 10000000);
    if (!spacing || !offset) return malformed("\"args.field\" needs a whole \"spacing\" and \"offset\" in range");
    return ReportField{scroll::Field{*axis == "vertical" ? scroll::Axis::vertical : scroll::Axis::horizontal, *spacing, *offset}};
  }
  if (name == "reportDrawn") {
    const auto drawn = given.find("drawn");
    if (none || drawn == given.end() || !drawn->is_object()) {
      return malformed("\"args.drawn\" must be an object");
    }
    if (message_size > kDrawnMax) return malformed("\"args.drawn\" is too long");
    auto read = record::read_drawn(*drawn);
    if (!read) return malformed("\"args.drawn\" is no description of a plate");
    return ReportDrawn{std::move(*read)};
  }
  if (name == "reportStill") {
    const auto png = given.find("png");
    if (none || png == given.end() || !(png->is_null() || png->is_string())) {
      return malformed("\"args.png\" must be null or a string");
    }
    if (png->is_null()) return ReportStill{};
    if (png->get_ref<const std::string&>().size() > kStillMax) return malformed("\"args.png\" is too long");
    return ReportStill{png->get<std::string>()};
  }
  if (name == "savePlate") {
    const auto png = given.find("png");
    const auto stem = given.find("stem");
    if (none || png == given.end() || !png->is_string()) return malformed("\"args.png\" must be a string");
    if (png->get_ref<const std::string&>().size() > kStillMax) return malformed("\"args.png\" is too long");
    // The stem becomes part of a path: a plain name part, never a separator or "..".
    const auto plain = [](const std::string& text) {
      return !text.empty() && text.size() <= kFileStemMax && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      });
    };
    if (stem == given.end() || !stem->is_string() || !plain(stem->get_ref<const std::string&>())) {
      return malformed("\"args.stem\" must be 1 to 64 of a-z, 0-9 and -");
    }
    return SavePlate{stem->get<std::string>(), png->get<std::string>()};
  }
  if (name == "controlStatus") return QueryControl{};
  if (name == "newJoinCode") return NewJoinCode{};
  if (name == "removeDevice") {
    const auto device = given.find("name");
    if (none || device == given.end() || !device->is_string()) return malformed("\"args.name\" must be a string");
    return RemoveDevice{device->get<std::string>()};
  }
  if (name == "setControl") {
    const auto on = given.find("on");
    if (none || on == given.end() || !on->is_boolean()) return malformed("\"args.on\" must be a boolean");
    return SetControl{on->get<bool>()};
  }
  return Reject{"window operation \"" + std::string(name) + "\" not permitted"};
}

}  // namespace quillora::bridge
