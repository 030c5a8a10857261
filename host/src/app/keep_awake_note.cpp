#include "app/keep_awake_note.hpp"

#include <vector>

namespace quillora::app {

std::string what_else_keeps_awake(const OtherHolds& holds) {
  std::vector<std::string> parts;
  if (holds.display == DisplayKind::x11) parts.emplace_back("the X screen saver's suspend");
  if (holds.idle_inhibitor) parts.emplace_back("the compositor's idle inhibitor");
  if (holds.portal) parts.emplace_back("the desktop portal");
  if (parts.empty()) return "nothing else keeps the display awake";
  // The words said on X since before Wayland was held, kept for those who read them.
  if (parts.size() == 1 && holds.display == DisplayKind::x11) return "only the X screen saver is held off";
  std::string joined = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) joined += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return "the display is kept awake only by " + joined;
}

}  // namespace quillora::app
