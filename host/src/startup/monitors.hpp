#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>

// Monitors as the display reports them, and which one a start asks for (no GTK).
namespace quillora::startup {

struct Monitor {
  std::string name;  // the model, or the connector ("DP-1") where the display gives no model
  int x = 0;         // logical pixels, in the display's coordinates
  int y = 0;
  int width = 0;
  int height = 0;
  int scale = 1;
  bool primary = false;
};

// Index into `monitors` of the monitor --monitor N names (numbered from 1), or nothing when
// no monitor was asked for; an error line when the display has no such monitor.
struct NoSuchMonitor {
  std::string message;
};
std::variant<std::optional<std::size_t>, NoSuchMonitor> choose_monitor(std::span<const Monitor> monitors,
                                                                       std::optional<int> requested);

// What --list-monitors prints: one line per monitor, "1: DP-1 2560x1440+0+0 scale 1 primary".
std::string list_monitors(std::span<const Monitor> monitors);

}  // namespace quillora::startup
