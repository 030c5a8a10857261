#include "app/command.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "app/in_quotes.hpp"

namespace quillora::app {
namespace {

using nlohmann::json;

static_assert(kCommands.size() == std::variant_size_v<Command>, "one row per command");

template <typename T>
struct IsSet : std::false_type {};
template <auto P, auto C>
struct IsSet<Set<P, C>> : std::true_type {};
template <typename T>
struct IsFlag : std::false_type {};
template <std::size_t R>
struct IsFlag<Flag<R>> : std::true_type {};

// The command of type `Kind` from its value, given as JSON or as text.
template <typename Kind, typename Given>
Parsed<Command> make(const Given& given) {
  constexpr bool text = std::is_same_v<Given, std::string_view>;
  if constexpr (IsSet<Kind>::value) {
    using Value = typename Kind::Value;
    Parsed<Value> parsed = [&] {
      if constexpr (text) return Value::parse(given);
      else return Value::read(given);
    }();
    if (auto* refusal = std::get_if<Refusal>(&parsed)) return *refusal;
    return Command{Kind{std::get<Value>(std::move(parsed))}};
  } else if constexpr (IsFlag<Kind>::value) {
    if constexpr (text) {
      const auto on = parse_flag(given);
      if (auto* refusal = std::get_if<Refusal>(&on)) return *refusal;
      return Command{Kind{std::get<bool>(on)}};
    } else {
      if (!given.is_boolean()) return detail::refuse("on or off", given);
      return Command{Kind{given.template get<bool>()}};
    }
  } else {
    const bool none = [&] {
      if constexpr (text) return given.empty();
      else return given.is_null();
    }();
    if (!none) return Refusal{"takes no value"};
    return Command{Kind{}};
  }
}

template <typename Given, std::size_t... I>
Parsed<Command> by_name(std::string_view name, const Given& given, std::index_sequence<I...>) {
  std::optional<Parsed<Command>> made;
  static_cast<void>(((kCommands[I].command == name && (made = make<std::variant_alternative_t<I, Command>>(given), true)) || ...));
  if (!made) {
    std::string known;
    for (const CommandRow& row : kCommands) known.append(known.empty() ? "" : ", ").append(row.command);
    return Refusal{"unknown command " + in_quotes(name) + " (known: " + known + ")"};
  }
  if (auto* refusal = std::get_if<Refusal>(&*made)) refusal->message = std::string(name) + " " + refusal->message;
  return std::move(*made);
}

}  // namespace

std::string_view command_name(const Command& command) { return kCommands[command.index()].command; }

const CommandRow& command_row(const Command& command) { return kCommands[command.index()]; }

Parsed<Command> parse_command(std::string_view name, const json& value) {
  return by_name(name, value, std::make_index_sequence<kCommands.size()>());
}

Parsed<Command> parse_command_text(std::string_view name, std::string_view value) {
  return by_name(name, value, std::make_index_sequence<kCommands.size()>());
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

void in_table_order(std::vector<Command>& commands) {
  std::stable_sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.index() < b.index(); });
}

PlateChange plate_change(std::span<const Command> commands) {
  PlateChange change;
  for (const Command& command : commands) {
    if (auto plate = plate_change(command)) merge(change, *plate);
  }
  return change;
}

std::optional<PlateChange> plate_change(const Command& command) {
  if (std::holds_alternative<Reset>(command)) return as_change(Plate{});
  return std::visit(
      [](const auto& given) -> std::optional<PlateChange> {
        using Kind = std::decay_t<decltype(given)>;
        if constexpr (IsSet<Kind>::value) {
          PlateChange change;
          change.*Kind::change_field = given.value;
          if constexpr (std::is_same_v<Kind, SetBackground>) {
            change.chart = SetChart::Value("none");
            change.key_brightness = SetKeyBrightness::Value(0);
          }
          return change;
        } else {
          return std::nullopt;
        }
      },
      command);
}

}  // namespace quillora::app
