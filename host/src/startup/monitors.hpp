#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "startup/monitor.hpp"

// Which of the display's monitors a start asks for, and their list (no GTK).
namespace quillora::startup {

// Index into `monitors` of the monitor --monitor N names (numbered from 1), or nothing when
// no monitor was asked for; an error line when the display has no such monitor.
struct NoSuchMonitor {
  std::string message;
};
std::variant<std::optional<std::size_t>, NoSuchMonitor> choose_monitor(std::span<const Monitor> monitors,
                                                                       std::optional<int> requested);

// The monitor a window opens on unless the window manager moves it: the chosen one, else
// the primary, else the first; nothing when the display reports no monitors.
std::optional<std::size_t> start_monitor(std::span<const Monitor> monitors, std::optional<std::size_t> chosen);

// What --list-monitors prints: one line per monitor with its size in millimetres where it is
// believable, "1: DP-1 2560x1440+0+0 scale 1 597x336mm primary"; "size unknown" otherwise.
std::string list_monitors(std::span<const Monitor> monitors);

}  // namespace quillora::startup
