#pragma once

#include <lo/lo.h>

#include <string>
#include <string_view>
#include <variant>

#include "app/command.hpp"

// One OSC message to this station, as liblo decoded it, read into what it asks for. The
// command is the address's last part (see osc_address.hpp), named as the core names its
// commands; its value is checked by the core's parsers.
namespace quillora::control {

struct StateQuery {};  // answer the sender with the station's state
struct Subscribe {};   // send the sender every change from now on
struct Unsubscribe {};

using OscRequest = std::variant<app::Command, StateQuery, Subscribe, Unsubscribe>;

// Why a message was refused, in one line naming the command.
struct OscRefusal {
  std::string message;
};

// `types` is the message's type tag string without the leading ','; `argv` holds one
// argument per type tag. A command takes one argument (reset none): a string as the command
// line would give it, a number, true/false, or an integer 0 or 1 for a switch (many
// controllers send no boolean types).
std::variant<OscRequest, OscRefusal> read_osc(std::string_view command, std::string_view types, lo_arg** argv);

}  // namespace quillora::control
