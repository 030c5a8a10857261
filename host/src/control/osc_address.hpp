#pragma once

#include <optional>
#include <string>
#include <string_view>

// The OSC address space: "/quillora/<command>" reaches every station that hears it,
// "/quillora/<name>/<command>" the stations whose name the OSC 1.0 pattern in <name> matches
// ("*", "?", "[a-z]", "[!a]", "{left,right}"; see osc_pattern.hpp for its limits).
namespace quillora::control {

// A station's name: 1 to 63 letters, digits, '-', '_' or '.', so that it is one OSC address
// part with no pattern characters in it and a DNS-SD instance name as it is.
bool valid_station_name(std::string_view name);

// The name a station takes when given none: the computer's own name (its first label, other
// characters made '-') and the monitor's number, e.g. "stage-pc-2".
std::string default_station_name(std::string_view host_name, int monitor);

// The command an address asks this station for, or nothing when it is for other stations or not
// ours at all.
std::optional<std::string_view> addressed_command(std::string_view address, std::string_view station_name);

}  // namespace quillora::control
