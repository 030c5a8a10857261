#include "startup/command_line.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "app/values.hpp"
#include "control/allow_list.hpp"
#include "control/multicast_group.hpp"
#include "control/osc_address.hpp"
#include "plate_values.hpp"

namespace quillora::startup {
namespace {

// The value a core parser gives, or nothing when it refused; the command line words its own
// refusal, naming the option.
template <typename T>
std::optional<T> taken(app::Parsed<T> parsed) {
  if (auto* value = std::get_if<T>(&parsed)) return std::move(*value);
  return std::nullopt;
}

// "--size 25mm": a positive number of millimetres, checked against the monitor later. Any
// size in pixels asked before is dropped, and the other way round: the last --size wins.
bool apply_size(Plate& plate, std::string_view value) {
  if (value.ends_with("mm")) {
    const auto millimetres = app::parse_plain_number(value.substr(0, value.size() - 2));
    if (!millimetres || *millimetres <= 0) return false;
    plate.icon_size_mm = millimetres;
    plate.icon_size.reset();
    return true;
  }
  plate.icon_size_mm.reset();
  return bool(plate.icon_size = taken(app::parse_marker_size(value)));
}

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

std::optional<std::string> colour(std::string_view value) {
  const auto parsed = taken(app::parse_colour(value));
  if (!parsed) return std::nullopt;
  return parsed->text;
}

struct Parsing {
  CommandLine line;
  bool help = false;
  bool version = false;
  bool list_monitors = false;
  bool list_plates = false;
};

struct Option {
  std::string_view name;
  std::string_view value;  // the value's name in the usage text; empty for a switch
  std::string accepts;     // what the value may be, for the usage text and errors
  std::string_view help;   // empty: not listed
  // Takes the value (or nothing, for a switch); false when the value is malformed.
  bool (*apply)(Parsing&, std::string_view);
};

std::string whole(double number) { return std::to_string(static_cast<long>(number)); }

std::string palette_names() {
  std::string names;
  for (const auto& entry : values::kPalette) names.append(names.empty() ? "" : ", ").append(entry.name);
  return names;
}

const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {"--background", "COLOUR", app::accepts(app::ValueKind::colour), "background colour",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.plate.background_color = colour(v)); }},
      {"--marker-colour", "COLOUR", app::accepts(app::ValueKind::colour), "colour of the markers drawn from the icon font",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.plate.icon_color = colour(v)); }},
      {"--glyph", "NAME", app::accepts(app::ValueKind::marker_type), "marker glyph",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.plate.icon_name = taken(app::parse_marker_type(v))); }},
      {"--size", "SIZE",
       "a number of pixels from " + whole(values::kMarkerSize.min) + " to " + whole(values::kMarkerSize.max) +
           ", or millimetres such as 25mm",
       "marker size", [](Parsing& p, std::string_view v) { return apply_size(p.line.options.plate, v); }},
      {"--layout", "NAME", app::accepts(app::ValueKind::layout), "marker layout",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.plate.markers_pattern = taken(app::parse_layout(v))); }},
      {"--scroll", "DIRECTION", app::accepts(app::ValueKind::scroll), "endless scrolling of the markers",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.plate.scroll = taken(app::parse_scroll(v))); }},
      {"--fullscreen", "", "", "start fullscreen",
       [](Parsing& p, std::string_view) { return p.line.options.fullscreen = true; }},
      {"--lock", "", "", "start with the screen locked (and fullscreen)",
       [](Parsing& p, std::string_view) { return p.line.options.locked = p.line.options.fullscreen = true; }},
      {"--monitor", "N", "a monitor number from --list-monitors", "open on monitor N, numbered as --list-monitors shows",
       [](Parsing& p, std::string_view v) { return bool(p.line.options.monitor = monitor(v)); }},
      {"--record-dir", "DIR", "a folder", "write the shot log and its stills to DIR",
       [](Parsing& p, std::string_view v) { return !(p.line.options.record_dir = std::string(v))->empty(); }},
      {"--no-record", "", "", "write no shot log",
       [](Parsing& p, std::string_view) { return !(p.line.options.record = false); }},
      {"--control", "", "", "let controllers on the network drive this plate over OSC and HTTP",
       [](Parsing& p, std::string_view) { return p.line.options.control.listen = true; }},
      {"--name", "NAME", "1 to 63 letters, digits, '-', '_' or '.'", "the plate's name for controllers (default: computer's name-monitor)",
       [](Parsing& p, std::string_view v) { return keep(p.line.options.control.name, v, control::valid_plate_name(v)); }},
      {"--control-from", "RANGES", "networks such as 192.168.1.0/24, separated by commas", "who may send OSC, e.g. 192.168.1.0/24,10.0.0.7 (default: this computer)",
       [](Parsing& p, std::string_view v) {
         return keep(p.line.options.control.allowed_from, v, std::holds_alternative<control::AllowList>(control::AllowList::parse(v)));
       }},
      {"--control-key-file", "FILE", "a file", "the key HTTP requests carry (default: made in the user-data folder)",
       [](Parsing& p, std::string_view v) { return keep(p.line.options.control.key_file, v, !v.empty()); }},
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
       [](Parsing& p, std::string_view) { return p.list_plates = true; }},
      {"--help", "", "", "print this help and exit", [](Parsing& p, std::string_view) { return p.help = true; }},
      {"--version", "", "", "print the version and exit", [](Parsing& p, std::string_view) { return p.version = true; }},
      // Test-only, deliberately left out of the usage text.
      {"--automation", "", "", "", [](Parsing& p, std::string_view) { return p.line.options.automation = true; }},
      {"--command-pipe", "PATH", "the path of a named pipe", "",
       [](Parsing& p, std::string_view v) { return !(p.line.options.command_pipe = std::string(v))->empty(); }},
  };
  return table;
}

const Option* find_option(std::string_view name) {
  if (name == "-h") name = "--help";
  for (const Option& option : options()) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::string quoted(std::string_view text) {
  std::string text_in_quotes = "'";
  text_in_quotes.append(text).push_back('\'');
  return text_in_quotes;
}

}  // namespace

std::variant<CommandLine, UsageError> parse_command_line(std::span<const std::string_view> arguments) {
  Parsing parsing;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (!argument.starts_with("-")) {
      return UsageError{"unexpected argument " + quoted(argument) + " (see --help)"};
    }
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const Option* option = find_option(name);
    if (option == nullptr) return UsageError{"unknown option " + quoted(name) + " (see --help)"};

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
      return UsageError{std::string(name) + " accepts " + option->accepts + ", not " + quoted(value)};
    }
  }
  CommandLine line = std::move(parsing.line);
  if (line.options.command_pipe && !line.options.automation) return UsageError{"--command-pipe needs --automation"};
  const ExportOptions& exports = line.options.exports;
  if (exports.markers_csv && exports.png) return UsageError{"--export-markers and --export-png go one at a time"};
  if (exports.resolution && !exports.png) return UsageError{"--resolution needs --export-png"};
  if (parsing.help) {
    line.command = Command::Help;
  } else if (parsing.version) {
    line.command = Command::Version;
  } else if (parsing.list_monitors) {
    line.command = Command::ListMonitors;
  } else if (parsing.list_plates) {
    line.command = Command::ListPlates;
  } else if (exports.markers_csv || exports.png) {
    line.command = Command::Export;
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

std::string version_text(std::string_view version) { return "Quillora " + std::string(version) + "\n"; }

}  // namespace quillora::startup
