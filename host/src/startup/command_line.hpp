#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/command.hpp"
#include "control/control_settings.hpp"

// The program's command line, without any GTK: what a start asks for, the usage text and
// one-line errors for bad input.
namespace quillora::startup {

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
  // The plate, fullscreen and the lock as the options ask for them: the commands the core takes
  // before the page starts, in the table's order (a background before the key's brightness),
  // an option given twice after its first.
  std::vector<app::Command> commands;
  std::optional<double> marker_size_mm;  // "--size 25mm": a command once the monitor is known
  control::ControlSettings control;
  std::optional<int> monitor;  // numbered from 1 as --list-monitors prints them
  bool record = true;          // the shot log, in record_dir or the user-data folder
  std::optional<std::string> record_dir;
  ExportOptions exports;
  bool automation = false;     // test-only: a WebDriver may take over the view
  // Test-only, with automation: a named pipe of commands for the core, one JSON per line.
  std::optional<std::string> command_pipe;
};

// What the program is asked to do.
enum class Task { Run, Help, Version, ListMonitors, ListStations, Export };

struct CommandLine {
  Task task = Task::Run;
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

// Whether the commands ask for fullscreen (the lock does too).
bool asks_fullscreen(const std::vector<app::Command>& commands);

// The line --version prints.
std::string version_text(std::string_view version);

}  // namespace quillora::startup
