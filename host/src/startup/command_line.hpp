#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/values.hpp"

// The program's command line, without any GTK: what a start asks for, the usage text and
// one-line errors for bad input.
namespace quillora::startup {

// The plate the command line asks for; a field left out is not asked for.
struct Plate {
  std::optional<std::string> background_color;  // "#rrggbb"
  std::optional<std::string> icon_color;
  std::optional<std::string> icon_name;
  std::optional<double> icon_size;     // logical pixels
  std::optional<double> icon_size_mm;  // "--size 25mm": made pixels once the monitor is known
  std::optional<std::string> markers_pattern;
  std::optional<app::Scroll> scroll;
};

// Set control from the network; nothing listens unless `listen` is set.
struct ControlOptions {
  bool listen = false;
  std::optional<std::string> name;          // checked as a plate name; none: made from the computer's
  std::optional<std::string> allowed_from;  // CIDR ranges, checked; none: this computer only
  std::optional<std::string> key_file;      // none: the one in the user-data folder
  int osc_port = 9000;
  std::optional<int> osc_tcp_port;  // none: the same number as osc_port
  std::optional<std::string> multicast_group;  // an IPv4 multicast group, checked; none: no group
  int multicast_port = 9001;
  int http_port = 9080;
};

// A picture's size in device pixels.
struct Resolution {
  int width = 0;
  int height = 0;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

// Writing the plate to a file in place of showing it: its markers as CSV, or its picture as
// PNG at `resolution` (default: the monitor's size).
struct ExportOptions {
  std::optional<std::string> markers_csv;
  std::optional<std::string> png;
  std::optional<Resolution> resolution;
};

struct StartOptions {
  Plate plate;
  ControlOptions control;
  bool fullscreen = false;  // also set by `locked`
  bool locked = false;
  std::optional<int> monitor;  // numbered from 1 as --list-monitors prints them
  bool record = true;          // the shot log, in record_dir or the user-data folder
  std::optional<std::string> record_dir;
  ExportOptions exports;
  bool automation = false;     // test-only: a WebDriver may take over the view
  // Test-only, with automation: a named pipe of commands for the core, one JSON per line.
  std::optional<std::string> command_pipe;
};

enum class Command { Run, Help, Version, ListMonitors, ListPlates, Export };

struct CommandLine {
  Command command = Command::Run;
  StartOptions options;
};

// One line naming the option and what it accepts, without the program's name.
struct UsageError {
  std::string message;
};

// Reads the arguments after the program's name. Options take their value as the next
// argument or after "="; when one is given twice the last wins. Any error rejects the
// whole line; otherwise --help comes before --version, then --list-monitors, then --list-plates, then
// the exports.
std::variant<CommandLine, UsageError> parse_command_line(std::span<const std::string_view> arguments);

// The text --help prints; the manual page is made from it.
std::string help_text();

// The line --version prints.
std::string version_text(std::string_view version);

}  // namespace quillora::startup
