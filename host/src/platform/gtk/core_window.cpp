// The window as the application core drives it: loading the page with a start record,
// handing it the core's messages, holding the display, and the native message shown once
// the page keeps dying. When the page's web process dies (a crash, the memory limit, or
// killed) the core decides: a reload as the screen was (that record serves the one reload
// only), or giving up.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/values.hpp"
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

// Black or white, whichever reads on the key colour.
const char* contrast_for(const std::string& colour) {
  const auto parsed = app::Colour::parse(colour);
  const auto* key = std::get_if<app::Colour>(&parsed);
  return key != nullptr && key->is_light() ? "black" : "white";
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

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  app::Core* core = host.bridge->core;
  if (core == nullptr) return;
  const std::string what = std::string("The page's process ") + describe(reason);
  if (core->page_died(app::CrashLimit::Clock::now())) {
    print_line(what + "; the page is reloaded as it was");
  } else {
    print_line(what + " three times within a minute; the page is not reloaded again");
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  // A load of the page's own (a reload): the core's messages wait until it reports.
  if (event == WEBKIT_LOAD_STARTED && host.bridge->core != nullptr) host.bridge->core->page_loading();
  if (event == WEBKIT_LOAD_FINISHED && host.page_loads.load_finished()) set_start_record(host, host.page_loads.next());
}

// A one-off GLib timeout. The task is moved out before it runs: it may drop this timer.
class LoopTimer final : public app::Timer {
 public:
  LoopTimer(std::chrono::milliseconds delay, std::function<void()> task)
      : task_(std::move(task)), id_(g_timeout_add(static_cast<guint>(delay.count()), &LoopTimer::fire, this)) {}
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;
  ~LoopTimer() override {
    if (id_ != 0) g_source_remove(id_);
  }

 private:
  static gboolean fire(gpointer data) {
    auto& self = *static_cast<LoopTimer*>(data);
    self.id_ = 0;
    auto task = std::move(self.task_);
    task();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> task_;
  guint id_;
};

}  // namespace

void watch_page(Host& host) {
  g_signal_connect(host.view.get(), "web-process-terminated", G_CALLBACK(on_terminated), &host);
  g_signal_connect(host.view.get(), "load-changed", G_CALLBACK(on_load_changed), &host);
}

void CoreWindow::load_page(std::string_view start_record) {
  host_.page_loads.load(start_record);
  set_start_record(host_, host_.page_loads.next());
  webkit_web_view_load_uri(host_.view.get(), host_.page_loads.address.c_str());
}

void CoreWindow::send_to_page(std::string_view message) {
  host_.tell_page("quillora:host-message", nlohmann::json::parse(message, nullptr, false));
}

void CoreWindow::hold_display(bool awake) {
  if (host_.keep_awake) host_.keep_awake->want(awake);
  if (host_.idle_inhibit) host_.idle_inhibit->want(awake);
}

void CoreWindow::set_fullscreen(bool on) {
  auto* window = GTK_WINDOW(host_.window.get());
  if (!on) {
    gtk_window_unfullscreen(window);
    return;
  }
  // On the monitor that shows the window now; the window manager keeps the placement from
  // before and gives it back on leaving.
  GdkDisplay* display = gtk_widget_get_display(host_.window.get());
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(host_.window.get()));
  int index = 0;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) index = i;
  }
  gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(host_.window.get()), index);
}

bool CoreWindow::is_fullscreen() const {
  GdkWindow* surface = gtk_widget_get_window(host_.window.get());
  return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

std::unique_ptr<app::Timer> CoreWindow::after(std::chrono::milliseconds delay, std::function<void()> task) {
  return std::make_unique<LoopTimer>(delay, std::move(task));
}

void CoreWindow::give_up_on_page() {
  Host& host = host_;
  host.page_loads.give_up();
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

}  // namespace quillora::platform::gtk
