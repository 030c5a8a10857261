#include "control/osc_request.hpp"

#include <nlohmann/json.hpp>

namespace quillora::control {
namespace {

std::variant<OscRequest, OscRefusal> from(app::Parsed<app::Command> parsed) {
  if (auto* refusal = std::get_if<app::Refusal>(&parsed)) return OscRefusal{std::move(refusal->message)};
  return OscRequest{std::get<app::Command>(std::move(parsed))};
}

// `argument` is null for the types that carry no data (true, false).
std::variant<OscRequest, OscRefusal> one_value(std::string_view command, char type, const lo_arg* argument) {
  if (type == LO_TRUE || type == LO_FALSE) return from(app::parse_command(command, type == LO_TRUE));
  if (argument == nullptr) return OscRefusal{std::string(command) + " takes a string, a number, true or false"};
  switch (type) {
    case LO_STRING:
    case LO_SYMBOL:
      return from(app::parse_command_text(command, &argument->s));
    case LO_FLOAT:
      return from(app::parse_command(command, argument->f));
    case LO_DOUBLE:
      return from(app::parse_command(command, argument->d));
    case LO_INT64:
      return from(app::parse_command(command, argument->h));
    case LO_INT32: {
      auto parsed = app::parse_command(command, argument->i);
      if (std::holds_alternative<app::Refusal>(parsed) && (argument->i == 0 || argument->i == 1)) {
        auto as_switch = app::parse_command(command, argument->i == 1);
        if (std::holds_alternative<app::Command>(as_switch)) return from(std::move(as_switch));
      }
      return from(std::move(parsed));
    }
    default:
      return OscRefusal{std::string(command) + " takes a string, a number, true or false"};
  }
}

}  // namespace

std::variant<OscRequest, OscRefusal> read_osc(std::string_view command, std::string_view types, lo_arg** argv) {
  const auto takes_nothing = [&](OscRequest request) -> std::variant<OscRequest, OscRefusal> {
    if (!types.empty()) return OscRefusal{std::string(command) + " takes no arguments"};
    return request;
  };
  if (command == "state") return takes_nothing(StateQuery{});
  if (command == "subscribe") return takes_nothing(Subscribe{});
  if (command == "unsubscribe") return takes_nothing(Unsubscribe{});
  if (types.empty()) return from(app::parse_command(command, nullptr));
  if (types.size() > 1) return OscRefusal{std::string(command) + " takes one argument"};
  return one_value(command, types[0], argv[0]);
}

}  // namespace quillora::control
