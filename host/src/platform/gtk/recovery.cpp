// When the page's web process dies (a crash, the memory limit, or killed), the window would
// keep its last picture and answer nothing. The page is loaded again at once, starting from
// what it last reported (plate and lock) and the window's fullscreen state, so the screen
// comes back as it was; that record serves the one reload only. A page that keeps dying is
// given up on: the display may sleep again, the window leaves fullscreen and shows a native
// message, and Escape or a click closes it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

const char* describe(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated";
  }
  return "ended";
}

// The record for the reload: this start's record with the state the screen had.
std::string recovery_record(const Host& host) {
  nlohmann::json record = nlohmann::json::parse(host.start_record, nullptr, false);
  if (!record.is_object()) record = nlohmann::json::object();
  // A plate the page never reported (or garbled) leaves the start's own plate in place.
  nlohmann::json plate = nlohmann::json::parse(host.page_plate, nullptr, false);
  if (plate.is_object()) record["plate"] = std::move(plate);
  record["locked"] = host.page_locked;
  record["fullscreen"] = host.fullscreen.is_fullscreen();
  return record.dump();
}

// Black or white, whichever reads on the key colour.
const char* contrast_for(const std::string& colour) {
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, colour.c_str())) return "white";
  const double luminance = 0.2126 * rgba.red + 0.7152 * rgba.green + 0.0722 * rgba.blue;
  return luminance > 0.5 ? "black" : "white";
}

gboolean close_on_escape(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

gboolean close_on_click(GtkWidget* window, GdkEventButton*, gpointer) {
  gtk_window_close(GTK_WINDOW(window));
  return TRUE;
}

void show_failure(Host& host) {
  host.given_up = true;
  host.recovering = false;
  keep_display_awake_as_needed(host);
  gtk_window_unfullscreen(GTK_WINDOW(host.window.get()));
  GtkContainer* window = GTK_CONTAINER(host.window.get());
  // The view stays alive (Host holds it) but leaves the window, so nothing reloads it.
  gtk_container_remove(window, GTK_WIDGET(host.view.get()));
  const char* name = g_get_application_name();
  const std::string message =
      std::string("The plate stopped working.\n\nPress Escape or click to close this window, then start ") +
      (name != nullptr ? name : "the program") + " again.";
  GtkWidget* label = gtk_label_new(message.c_str());
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  auto css = adopt(gtk_css_provider_new());
  const std::string rule = std::string("label { color: ") + contrast_for(host.key_colour) + "; font-size: 20pt; }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_container_add(window, label);
  gtk_widget_show(label);
  gtk_widget_add_events(host.window.get(), GDK_BUTTON_PRESS_MASK);
  g_signal_connect(host.window.get(), "key-press-event", G_CALLBACK(close_on_escape), &host);
  g_signal_connect(host.window.get(), "button-press-event", G_CALLBACK(close_on_click), &host);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  const std::string what = std::string("The page's process ") + describe(reason);
  if (!host.crashes.may_reload(app::CrashLimit::Clock::now())) {
    print_line(what + " three times within a minute; the page is not reloaded again");
    show_failure(host);
    return;
  }
  print_line(what + "; the page is reloaded as it was");
  set_start_record(host, recovery_record(host));
  host.recovering = true;
  webkit_web_view_load_uri(view, host.start_address.c_str());
}

// The reload after a death has run the page's scripts, which took the record: later loads
// (the page's own reloads) start from this start's record and what the user chose since.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (event != WEBKIT_LOAD_FINISHED || !host.recovering) return;
  host.recovering = false;
  set_start_record(host, host.start_record);
}

}  // namespace

void recover_from_crashes(Host& host) {
  g_signal_connect(host.view.get(), "web-process-terminated", G_CALLBACK(on_terminated), &host);
  g_signal_connect(host.view.get(), "load-changed", G_CALLBACK(on_load_changed), &host);
}

}  // namespace quillora::platform::gtk
