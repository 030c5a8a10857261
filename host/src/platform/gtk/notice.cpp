// The window's own message in place of the page, once the page is given up on: the view
// leaves the window (the host keeps it, so nothing loads it again) and Escape or a click
// closes the window.
#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

gboolean close_on_escape(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

gboolean close_on_click(GtkWidget* window, GdkEventButton*, gpointer) {
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

}  // namespace

void Host::show_notice(std::string_view text, bool dark_text) {
  gtk_window_unfullscreen(GTK_WINDOW(window.get()));
  GtkContainer* container = GTK_CONTAINER(window.get());
  gtk_container_remove(container, GTK_WIDGET(view.get()));
  const std::string message(text);
  GtkWidget* label = gtk_label_new(message.c_str());
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  auto css = adopt(gtk_css_provider_new());
  const std::string rule = std::string("label { color: ") + (dark_text ? "black" : "white") + "; font-size: 20pt; }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_container_add(container, label);
  gtk_widget_show(label);
  gtk_widget_add_events(window.get(), GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window.get(), "key-press-event", G_CALLBACK(close_on_escape), this);
  g_signal_connect(window.get(), "button-press-event", G_CALLBACK(close_on_click), this);
}

}  // namespace quillora::platform::gtk
