#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "platform/web_window.hpp"

// The display and its monitors: opening it, and where the window goes at start.
namespace quillora::platform::gtk {

// Opens the default display (again, harmlessly, when it is open already).
[[nodiscard]] std::optional<Failure> open_display();

// Puts the window, not yet shown, on the described monitor and into its starting state
// (maximized, fullscreen).
void place_window(GtkWindow* window, const WindowDescription& description);

}  // namespace quillora::platform::gtk
