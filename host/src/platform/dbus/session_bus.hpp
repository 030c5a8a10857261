#pragma once

#include <gio/gio.h>

#include <string>
#include <variant>

#include "platform/gobject.hpp"

namespace quillora::platform::dbus {

// The session bus, or why there is none to ask. Without a known address or socket none is
// asked for: GLib would try to start a bus itself.
std::variant<Object<GDBusConnection>, std::string> session_bus();

// What both holds tell the desktop they are for.
inline constexpr const char* kHoldReason = "Showing a reference plate";
// Calls that may block (at exit) wait no longer than this.
inline constexpr int kExitWaitMs = 500;

}  // namespace quillora::platform::dbus
