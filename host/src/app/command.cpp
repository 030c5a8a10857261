#include "app/command.hpp"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

namespace quillora::app {
namespace {

using nlohmann::json;

struct Kind {
  std::string_view name;
  ValueKind value;
};

constexpr std::array<Kind, 10> kValued = {{
    {"background", ValueKind::colour},
    {"key-brightness", ValueKind::key_brightness},
    {"marker-colour", ValueKind::colour},
    {"marker-type", ValueKind::marker_type},
    {"marker-size", ValueKind::marker_size},
    {"layout", ValueKind::layout},
    {"scroll", ValueKind::scroll},
    {"chart", ValueKind::chart},
    {"lock", ValueKind::flag},
    {"fullscreen", ValueKind::flag},
}};
constexpr std::string_view kReset = "reset";

std::string in_quotes(std::string_view text) {
  std::string result = "'";
  result.append(text).push_back('\'');
  return result;
}

template <typename T, typename Make>
Parsed<Command> then(std::string_view name, Parsed<T> parsed, Make make) {
  if (auto* refusal = std::get_if<Refusal>(&parsed)) return Refusal{std::string(name) + " " + refusal->message};
  return Command{make(std::move(std::get<T>(parsed)))};
}

Parsed<Command> wrong_type(const Kind& kind, const json& value) {
  return Refusal{std::string(kind.name) + " accepts " + accepts(kind.value) + ", not " +
                 in_quotes(value.dump(-1, ' ', false, json::error_handler_t::replace))};
}

const Kind* find_kind(std::string_view name) {
  for (const Kind& kind : kValued) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

Refusal unknown(std::string_view name) {
  std::string known;
  for (const Kind& kind : kValued) known.append(kind.name).append(", ");
  return Refusal{"unknown command " + in_quotes(name) + " (known: " + known + std::string(kReset) + ")"};
}

// A kind whose value is text (or a flag given as text, `typed` false) to its command.
Parsed<Command> from_text(const Kind& kind, std::string_view text) {
  const std::string_view name = kind.name;
  if (name == "background") return then(name, parse_colour(text), [](Colour c) { return SetBackground{c}; });
  if (name == "marker-colour") return then(name, parse_colour(text), [](Colour c) { return SetMarkerColour{c}; });
  if (name == "marker-type") return then(name, parse_marker_type(text), [](std::string n) { return SetMarkerType{n}; });
  if (name == "layout") return then(name, parse_layout(text), [](std::string n) { return SetLayout{n}; });
  if (name == "scroll") return then(name, parse_scroll(text), [](Scroll s) { return SetScroll{s}; });
  if (name == "chart") {
    return then(name, parse_chart(text), [](std::optional<std::string> id) { return SetChart{id}; });
  }
  if (name == "lock") return then(name, parse_flag(text), [](bool on) { return SetLock{on}; });
  if (name == "fullscreen") return then(name, parse_flag(text), [](bool on) { return SetFullscreen{on}; });
  if (name == "marker-size") return then(name, parse_marker_size(text), [](double p) { return SetMarkerSize{p}; });
  // key-brightness: a plain decimal with an optional minus sign.
  double stops = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), stops, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return Refusal{std::string(name) + " accepts " + accepts(kind.value) + ", not " + in_quotes(text)};
  }
  return then(name, parse_key_brightness(stops), [](double s) { return SetKeyBrightness{s}; });
}

}  // namespace

std::string_view command_name(const Command& command) {
  static constexpr std::array<std::string_view, std::variant_size_v<Command>> kNames = {
      "background", "key-brightness", "marker-colour", "marker-type", "marker-size", "layout",
      "scroll",     "chart",     "lock",          "fullscreen",  "reset"};
  return kNames[command.index()];
}

Parsed<Command> parse_command(std::string_view name, const json& value) {
  if (name == kReset) {
    if (!value.is_null()) return Refusal{"reset takes no value"};
    return Command{ResetPlate{}};
  }
  const Kind* kind = find_kind(name);
  if (kind == nullptr) return unknown(name);
  switch (kind->value) {
    case ValueKind::key_brightness:
      if (!value.is_number()) return wrong_type(*kind, value);
      return then(name, parse_key_brightness(value.get<double>()), [](double s) { return SetKeyBrightness{s}; });
    case ValueKind::marker_size:
      if (!value.is_number()) return wrong_type(*kind, value);
      return then(name, parse_marker_size(value.get<double>()), [](double p) { return SetMarkerSize{p}; });
    case ValueKind::flag:
      if (!value.is_boolean()) return wrong_type(*kind, value);
      if (name == "lock") return Command{SetLock{value.get<bool>()}};
      return Command{SetFullscreen{value.get<bool>()}};
    case ValueKind::chart:
      if (value.is_null()) return Command{SetChart{}};
      [[fallthrough]];
    default:
      if (!value.is_string()) return wrong_type(*kind, value);
      return from_text(*kind, value.get_ref<const std::string&>());
  }
}

Parsed<Command> parse_command_text(std::string_view name, std::string_view value) {
  if (name == kReset) return value.empty() ? Parsed<Command>(Command{ResetPlate{}}) : Refusal{"reset takes no value"};
  const Kind* kind = find_kind(name);
  if (kind == nullptr) return unknown(name);
  return from_text(*kind, value);
}

Parsed<Command> parse_command_json(std::string_view text) {
  const json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return Refusal{"a command is a JSON object {\"command\": name, \"value\": value}"};
  const auto name = message.find("command");
  if (name == message.end() || !name->is_string()) return Refusal{"\"command\" must be a command's name"};
  for (const auto& [key, field] : message.items()) {
    if (key != "command" && key != "value") return Refusal{"unknown field " + in_quotes(key)};
  }
  const auto value = message.find("value");
  return parse_command(name->get_ref<const std::string&>(), value == message.end() ? json() : *value);
}

std::optional<PlateChange> plate_change(const Command& command) {
  PlateChange change;
  if (const auto* c = std::get_if<SetBackground>(&command)) {
    change.background_color = c->colour.text;
    change.chart = std::optional<std::string>();
  } else if (const auto* c = std::get_if<SetKeyBrightness>(&command)) {
    change.key_brightness = c->stops;
  } else if (const auto* c = std::get_if<SetMarkerColour>(&command)) {
    change.icon_color = c->colour.text;
  } else if (const auto* c = std::get_if<SetMarkerType>(&command)) {
    change.icon_name = c->name;
  } else if (const auto* c = std::get_if<SetMarkerSize>(&command)) {
    change.icon_size = c->pixels;
  } else if (const auto* c = std::get_if<SetLayout>(&command)) {
    change.markers_pattern = c->name;
  } else if (const auto* c = std::get_if<SetScroll>(&command)) {
    change.scroll = c->scroll;
  } else if (const auto* c = std::get_if<SetChart>(&command)) {
    change.chart = c->id;
  } else if (std::holds_alternative<ResetPlate>(command)) {
    change = whole(Plate{});
  } else {
    return std::nullopt;
  }
  return change;
}

}  // namespace quillora::app
