#include "startup/command_line.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/in_quotes.hpp"
#include "control/allow_list.hpp"
#include "control/multicast_group.hpp"
#include "control/osc_address.hpp"
#include "plate_values.hpp"

namespace quillora::startup {
namespace {

std::optional<int> monitor(std::string_view value) {
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < 1) return std::nullopt;
  return number;
}

std::optional<int> port(std::string_view value) {
  const auto number = monitor(value);
  if (!number || *number > 65535) return std::nullopt;
  return number;
}

// "3840x2160": whole device pixels on each side, as many as a picture may have.
std::optional<Resolution> resolution(std::string_view value) {
  const auto cross = value.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const auto side = monitor(value.substr(0, cross));
  const auto other = monitor(value.substr(cross + 1));
  constexpr int kLargest = 16384;
  if (!side || !other || *side > kLargest || *other > kLargest) return std::nullopt;
  return Resolution{*side, *other};
}

bool set(int& field, std::optional<int> value) {
  if (value) field = *value;
  return value.has_value();
}

bool keep(std::optional<std::string>& field, std::string_view value, bool valid) {
  if (valid) field = std::string(value);
  return valid;
}

struct Parsing {
  CommandLine line;
  bool help = false;
  bool version = false;
  bool list_monitors = false;
  bool list_stations = false;
};

struct Option {
  std::string_view name;
  std::string_view value;  // the value's name in the usage text; empty for a switch
  std::string accepts;     // what the value may be, for the usage text and errors
  std::string_view help;   // empty: not listed
  // Takes the value (or nothing, for a switch); false when the value is malformed.
  std::function<bool(Parsing&, std::string_view)> apply;
};

// What each command's option accepts, for the usage text and errors; empty for a switch.
template <std::size_t... I>
std::array<std::string, sizeof...(I)> command_accepts(std::index_sequence<I...>) {
  const auto accepts = []<typename Kind>(std::type_identity<Kind>) -> std::string {
    if constexpr (requires { Kind::Value::accepts(); }) return Kind::Value::accepts();
    return {};
  };
  return {accepts(std::type_identity<std::variant_alternative_t<I, app::Command>>())...};
}

// "--size 25mm": a positive number of millimetres, checked against the monitor later. Any
// size in pixels asked before is dropped, and the other way round: the last --size wins.
bool millimetres(StartOptions& options, std::string_view value) {
  if (!value.ends_with("mm")) return false;
  const auto number = app::detail::decimal(value.substr(0, value.size() - 2));
  if (!number || *number <= 0) return false;
  std::erase_if(options.commands, [](const app::Command& c) { return std::holds_alternative<app::SetMarkerSize>(c); });
  options.marker_size_mm = number;
  return true;
}

// The plate's settings, fullscreen and the lock: each option is its row's command, a switch
// for a flag (which it turns on).
void add_command_options(std::vector<Option>& table) {
  static const auto accepts = command_accepts(std::make_index_sequence<app::kCommands.size()>());
  constexpr std::size_t kMarkerSize = app::command_index<app::SetMarkerSize>();
  for (std::size_t i = 0; i < app::kCommands.size(); ++i) {
    const app::CommandRow& row = app::kCommands[i];
    if (row.option.empty()) continue;
    const bool size = i == kMarkerSize;
    // "a number of pixels from 10 to 100, or millimetres such as 25mm"
    const std::string said =
        size ? "a number of pixels" + accepts[i].substr(std::string_view("a number").size()) + ", or millimetres such as 25mm"
             : accepts[i];
    table.push_back({row.option, row.placeholder, said, row.help,
                     [command = row.command, size, is_switch = row.placeholder.empty()](Parsing& p, std::string_view v) {
                       StartOptions& options = p.line.options;
                       if (size && millimetres(options, v)) return true;
                       auto made = app::parse_command_text(command, is_switch ? "on" : v);
                       auto* given = std::get_if<app::Command>(&made);
                       if (given == nullptr) return false;
                       if (size) options.marker_size_mm.reset();
                       options.commands.push_back(std::move(*given));
                       return true;
                     }});
  }
}

std::string palette_names() {
  std::string names;
  for (const auto& entry : values::kPalette) names.append(names.empty() ? "" : ", ").append(entry.name);
  return names;
}

const std::vector<Option>& options() {
  static const std::vector<Option> table = [] {
    std::vector<Option> made;
    add_command_options(made);
    made.insert(made.end(), {
      {"--monitor", "N", "a monitor number from --list-monitors", "open on monitor N, numbered as --list-monitors shows",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.monitor = monitor(v)); }},
      {"--record-dir", "DIR", "a folder", "write the shot log and its stills to DIR",
       [](Parsing& p, std::string_view v) { return !(p.line.options.record_dir = std::string(v))->empty(); }},
      {"--no-record", "", "", "write no shot log",
       [](Parsing& p, std::string_view) { return !(p.line.options.record = false); }},
      {"--control", "", "", "let controllers on the network drive this plate over OSC and HTTP",
       [](Parsing& p, std::string_view) { return p.line.options.control.on = true; }},
      {"--name", "NAME", "1 to 63 letters, digits, '-', '_' or '.'", "the plate's name for controllers (default: computer's name-monitor)",
       [](Parsing& p, std::string_view v) {
         if (!control::valid_station_name(v)) return false;
         p.line.options.control.name = std::string(v);
         return true;
       }},
      {"--control-from", "RANGES", "networks such as 192.168.1.0/24, separated by commas", "who may send OSC, e.g. 192.168.1.0/24,10.0.0.7 (default: this computer)",
       [](Parsing& p, std::string_view v) {
         auto parsed = control::AllowList::parse(v);
         auto* allowed = std::get_if<control::AllowList>(&parsed);
         if (allowed != nullptr) p.line.options.control.allowed = std::move(*allowed);
         return allowed != nullptr;
       }},
      {"--control-key-file", "FILE", "a file", "the key HTTP requests carry (default: made in the user-data folder)",
       [](Parsing& p, std::string_view v) {
         if (!v.empty()) p.line.options.control.key_file = std::string(v);
         return !v.empty();
       }},
      {"--osc-port", "N", "a port number from 1 to 65535", "the OSC port, UDP and TCP (default: 9000)",
       [](Parsing& p, std::string_view v) { return set(p.line.options.control.osc_port, port(v)); }},
      {"--osc-tcp-port", "N", "a port number from 1 to 65535", "the OSC port over TCP, if not the UDP one (default: --osc-port)",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.control.osc_tcp_port = port(v)); }},
      {"--control-multicast", "GROUP", "an IPv4 multicast group such as 239.255.42.99",
       "also take OSC sent to this multicast group, which reaches every plate (default: none)",
       [](Parsing& p, std::string_view v) { return keep(p.line.options.control.multicast_group, v, control::valid_multicast_group(v)); }},
      {"--multicast-port", "N", "a port number from 1 to 65535", "the multicast group's UDP port (default: 9001)",
       [](Parsing& p, std::string_view v) { return set(p.line.options.control.multicast_port, port(v)); }},
      {"--http-port", "N", "a port number from 1 to 65535", "the HTTP port (default: 9080)",
       [](Parsing& p, std::string_view v) { return set(p.line.options.control.http_port, port(v)); }},
      {"--export-markers", "FILE", "a file", "write the plate's markers to FILE as survey CSV in millimetres, and exit",
       [](Parsing& p, std::string_view v) { return keep(p.line.options.exports.markers_csv, v, !v.empty()); }},
      {"--export-png", "FILE", "a file", "write the plate's picture to FILE as PNG, and exit",
       [](Parsing& p, std::string_view v) { return keep(p.line.options.exports.png, v, !v.empty()); }},
      {"--resolution", "WxH", "a size in pixels such as 3840x2160", "the size of --export-png's picture (default: the monitor's)",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.exports.resolution = resolution(v)); }},
      {"--list-monitors", "", "", "print one line per monitor and exit",
       [](Parsing& p, std::string_view) { return p.list_monitors = true; }},
      {"--list-plates", "", "", "print one line per plate found on the network (name, address, ports) and exit",
       [](Parsing& p, std::string_view) { return p.list_stations = true; }},
      {"--help", "", "", "print this help and exit", [](Parsing& p, std::string_view) { return p.help = true; }},
      {"--version", "", "", "print the version and exit", [](Parsing& p, std::string_view) { return p.version = true; }},
      // Test-only, deliberately left out of the usage text.
      {"--automation", "", "", "", [](Parsing& p, std::string_view) { return p.line.options.automation = true; }},
      {"--command-pipe", "PATH", "the path of a named pipe", "",
       [](Parsing& p, std::string_view v) { return !(p.line.options.command_pipe = std::string(v))->empty(); }},
    });
    return made;
  }();
  return table;
}

const Option* find_option(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const Option& option : options()) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

}  // namespace

std::variant<CommandLine, UsageError> parse_command_line(std::span<const std::string_view> arguments) {
  Parsing parsing;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with("-")) {
      return UsageError{"unexpected argument " + app::in_quotes(argument) + " (see --help)"};
    }
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const Option* option = find_option(name);
    if (option == nullptr) return UsageError{"unknown option " + app::in_quotes(name) + " (see --help)"};

    std::string_view value;
    if (option->value.empty()) {
      if (equals != std::string_view::npos) return UsageError{std::string(name) + " takes no value"};
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
      value = arguments[++i];
    } else {
      return UsageError{std::string(name) + " needs a value: " + option->accepts};
    }
    if (!option->apply(parsing, value)) {
      return UsageError{std::string(name) + " accepts " + option->accepts + ", not " + app::in_quotes(value)};
    }
  }
  CommandLine line = std::move(parsing.line);
  app::in_table_order(line.options.commands);
  if (line.options.command_pipe && !line.options.automation) return UsageError{"--command-pipe needs --automation"};
  const ExportOptions& exports = line.options.exports;
  if (exports.markers_csv && exports.png) return UsageError{"--export-markers and --export-png go one at a time"};
  if (exports.resolution && !exports.png) return UsageError{"--resolution needs --export-png"};
  if (parsing.help) {
    line.task = Task::Help;
  } else if (parsing.version) {
    line.task = Task::Version;
  } else if (parsing.list_monitors) {
    line.task = Task::ListMonitors;
  } else if (parsing.list_stations) {
    line.task = Task::ListStations;
  } else if (exports.markers_csv || exports.png) {
    line.task = Task::Export;
  }
  return line;
}

std::string help_text() {
  std::string text =
      "Usage: quillora [OPTION]...\n"
      "Show a reference plate for visual effects: a chroma-key colour filling the window with\n"
      "tracking markers over it. The options set the plate for this start, over any\n"
      "remembered settings; every option is optional.\n"
      "\n"
      "Options:\n";
  constexpr std::size_t kColumn = 28;
  for (const Option& option : options()) {
    if (option.help.empty()) continue;
    std::string left = option.name == "--help" ? "  -h, " : "  ";
    left.append(option.name);
    if (!option.value.empty()) left.append(" ").append(option.value);
    left.resize(std::max(kColumn, left.size() + 2), ' ');
    text += left + std::string(option.help);
    // These options' help says what they take.
    const bool said = option.value == "COLOUR" || option.value == "N" || option.value == "FILE" || option.name == "--name" ||
                      option.name == "--control-from" || option.name == "--control-multicast";
    if (!option.accepts.empty() && !said) {
      text.append(": ").append(option.accepts);
    }
    text += "\n";
  }
  text +=
      "\n"
      "COLOUR is #rrggbb or one of " +
      palette_names() +
      ".\n"
      "\n"
      "Keys: Space opens the settings, either Control key locks and unlocks the screen,\n"
      "Escape leaves fullscreen.\n"
      "\n"
      "With --control, OSC to /quillora/<command> reaches every plate and\n"
      "/quillora/<name>/<command> the plates the name or pattern matches; HTTP requests\n"
      "to /state carry the key as \"Authorization: Bearer <key>\".\n"
      "\n"
      "Exit status: 0 when the window is closed, 2 for a bad command line,\n"
      "101 when the program cannot start (for example without a display);\n"
      "--list-plates: 0 with plates listed, 3 when none is found, 1 without a daemon.\n";
  return text;
}

bool asks_fullscreen(const std::vector<app::Command>& commands) {
  return std::any_of(commands.begin(), commands.end(), [](const app::Command& command) {
    const auto* fullscreen = std::get_if<app::SetFullscreen>(&command);
    const auto* lock = std::get_if<app::SetLock>(&command);
    return (fullscreen != nullptr && fullscreen->value) || (lock != nullptr && lock->value);
  });
}

std::string version_text(std::string_view version) { return "Quillora " + std::string(version) + "\n"; }

}  // namespace quillora::startup
