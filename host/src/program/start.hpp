#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "control/control_settings.hpp"
#include "platform/web_window.hpp"
#include "startup/command_line.hpp"
#include "startup/monitor.hpp"

// The command line made into this start, once the display's monitors are known: which monitor
// the window opens on, a marker size in millimetres made a command in pixels, and the
// user-data folder (no GTK).
namespace quillora::program {

struct Start {
  startup::StartOptions options = {};  // as asked, a size in millimetres made a command in pixels
  std::vector<startup::Monitor> monitors = {};
  std::optional<std::size_t> monitor = {};  // the one --monitor asks for, into `monitors`
  std::optional<std::size_t> shown = {};    // the one the window opens on, unless the window manager moves it
  std::optional<std::string> data_folder = {};

  const startup::Monitor* shown_monitor() const { return shown ? &monitors[*shown] : nullptr; }
};

// This start, or the one line of a bad command line.
std::variant<Start, std::string> prepare_start(const platform::AppDescription& app, const startup::StartOptions& asked,
                                               std::vector<startup::Monitor> monitors);

// Set control as the command line asks for it; a key file given that cannot serve is a bad
// command line when control starts with the window.
std::variant<control::ControlSettings, std::string> control_settings(const Start& start);

}  // namespace quillora::program
