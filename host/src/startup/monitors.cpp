#include "startup/monitors.hpp"

#include "app/in_quotes.hpp"
#include "startup/physical_size.hpp"

namespace quillora::startup {
namespace {

std::string size_text(const Monitor& monitor) {
  const auto size = plausible_size(monitor);
  if (!size) return " size unknown";
  std::string text = " ";
  text.append(std::to_string(static_cast<int>(size->width_mm)))
      .append("x")
      .append(std::to_string(static_cast<int>(size->height_mm)))
      .append("mm");
  return text;
}

}  // namespace

std::variant<std::optional<std::size_t>, NoSuchMonitor> choose_monitor(std::span<const Monitor> monitors,
                                                                       std::optional<int> requested) {
  if (!requested) return std::optional<std::size_t>();
  if (*requested >= 1 && static_cast<std::size_t>(*requested) <= monitors.size()) {
    return std::optional<std::size_t>(static_cast<std::size_t>(*requested) - 1);
  }
  if (monitors.empty()) return NoSuchMonitor{"--monitor: this display reports no monitors"};
  const std::string count = monitors.size() == 1 ? "1 monitor" : std::to_string(monitors.size()) + " monitors";
  return NoSuchMonitor{"--monitor accepts a monitor number from 1 to " + std::to_string(monitors.size()) +
                       " (this display has " + count + ", see --list-monitors), not " +
                       app::in_quotes(std::to_string(*requested))};
}

std::optional<std::size_t> start_monitor(std::span<const Monitor> monitors, std::optional<std::size_t> chosen) {
  if (chosen && *chosen < monitors.size()) return chosen;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].primary) return i;
  }
  if (monitors.empty()) return std::nullopt;
  return 0;
}

std::string list_monitors(std::span<const Monitor> monitors) {
  std::string text;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    text += std::to_string(i + 1) + ": " + (m.name.empty() ? "unnamed" : m.name) + " " + std::to_string(m.width) +
            "x" + std::to_string(m.height) + (m.x < 0 ? "" : "+") + std::to_string(m.x) + (m.y < 0 ? "" : "+") +
            std::to_string(m.y) + " scale " + std::to_string(m.scale) + size_text(m) + (m.primary ? " primary" : "") + "\n";
  }
  return text;
}

}  // namespace quillora::startup
