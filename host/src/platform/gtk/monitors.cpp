#include "platform/gtk/monitors.hpp"

#include <string>

namespace quillora::platform {

std::optional<Failure> gtk::open_display() {
  if (!gtk_init_check(nullptr, nullptr)) {
    return Failure{"cannot open the display; is DISPLAY set to a running X server?"};
  }
  return std::nullopt;
}

std::variant<std::vector<startup::Monitor>, Failure> monitors() {
  if (auto failure = gtk::open_display()) return *failure;
  GdkDisplay* display = gdk_display_get_default();
  std::vector<startup::Monitor> list;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    // On X11 the model is the output's connector name; under Wayland it is the model.
    const char* model = gdk_monitor_get_model(monitor);
    const char* manufacturer = gdk_monitor_get_manufacturer(monitor);
    list.push_back({
        .name = model != nullptr ? model : "",
        .manufacturer = manufacturer != nullptr ? manufacturer : "",
        .x = area.x,
        .y = area.y,
        .width = area.width,
        .height = area.height,
        .scale = gdk_monitor_get_scale_factor(monitor),
        .primary = gdk_monitor_is_primary(monitor) != FALSE,
        .width_mm = gdk_monitor_get_width_mm(monitor),
        .height_mm = gdk_monitor_get_height_mm(monitor),
    });
  }
  return list;
}

void gtk::place_window(GtkWindow* window, const WindowDescription& description) {
  GdkMonitor* monitor = nullptr;
  if (description.monitor) {
    monitor = gdk_display_get_monitor(gdk_display_get_default(), static_cast<int>(*description.monitor));
  }
  if (monitor != nullptr) {
    // The window manager maximizes and fullscreens a window on the monitor that holds it.
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(window, area.x, area.y);
  }
  if (description.maximized) gtk_window_maximize(window);
  if (description.fullscreen) {
    if (monitor != nullptr) {
      gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), static_cast<int>(*description.monitor));
    } else {
      gtk_window_fullscreen(window);
    }
  }
}

}  // namespace quillora::platform
