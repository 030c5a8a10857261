#pragma once

#include <string>

// What still keeps the display awake when the session's screen-saver service cannot be
// asked, for the one line the program says about it: it depends on the kind of display
// (an X server's screen saver can be suspended, a Wayland compositor's cannot) and on the
// other holds the session offers.
namespace quillora::app {

enum class DisplayKind { x11, wayland, other };

struct OtherHolds {
  DisplayKind display = DisplayKind::other;
  bool idle_inhibitor = false;  // the compositor offers the idle-inhibit protocol
  bool portal = false;          // a desktop portal runs on the session bus
};

// The line's tail, after "no screen-saver service on the session bus (why); ".
std::string what_else_keeps_awake(const OtherHolds& holds);

}  // namespace quillora::app
