#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/gobject.hpp"

// An owning handle for a GTK widget, beside the GLib ones of platform/gobject.hpp.
namespace quillora::platform::gtk {

struct WidgetDestroy {
  void operator()(GtkWidget* widget) const noexcept {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
};

// A widget we hold a reference to and destroy when done, unless GTK destroyed it first
// (destroying twice is harmless: GTK ignores a widget already in destruction).
using Widget = std::unique_ptr<GtkWidget, WidgetDestroy>;

inline Widget take_widget(GtkWidget* widget) {
  return Widget(static_cast<GtkWidget*>(g_object_ref_sink(widget)));
}

}  // namespace quillora::platform::gtk
