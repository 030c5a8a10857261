// The GTK 3 + WebKitGTK 4.1 window layer: the window and its web view, put together from the
// concerns beside this file, and what the program asks of them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "platform/addresses.hpp"
#include "platform/gtk/host.hpp"
#include "platform/gtk/monitors.hpp"

namespace quillora::platform {
namespace gtk {

Host::~Host() {
  if (leave_report != 0) g_source_remove(leave_report);
  if (script_context_idle != 0) g_source_remove(script_context_idle);
  for (gpointer object : {static_cast<gpointer>(window.get()), static_cast<gpointer>(view.get()),
                          static_cast<gpointer>(content_manager.get()), static_cast<gpointer>(context.get())}) {
    if (object != nullptr) g_signal_handlers_disconnect_by_data(object, this);
  }
}

bool Host::showing_content() const {
  const char* address = webkit_web_view_get_uri(view.get());
  return address != nullptr && is_in_origin(address, origin);
}

void Host::set_document_scripts(std::span<const std::string> scripts) {
  WebKitUserContentManager* manager = content_manager.get();
  for (const UserScript& script : document_scripts) webkit_user_content_manager_remove_script(manager, script.get());
  document_scripts.clear();
  const std::string allowed = origin + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  for (const std::string& script : scripts) {
    document_scripts.emplace_back(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
                                                         nullptr));
    webkit_user_content_manager_add_script(manager, document_scripts.back().get());
  }
}

void Host::load(std::string_view address) { load_content(*this, address); }

void Host::post_event(std::string_view name, std::string_view detail_json) {
  if (!showing_content()) return;
  const std::string script = "window.dispatchEvent(new CustomEvent(" + nlohmann::json(name).dump() +
                             ",{detail:" + std::string(detail_json) + "}));";
  webkit_web_view_evaluate_javascript(view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void Host::set_fullscreen(bool on) {
  auto* toplevel = GTK_WINDOW(window.get());
  if (!on) {
    gtk_window_unfullscreen(toplevel);
    return;
  }
  // On the monitor that shows the window now; the window manager keeps the placement from
  // before and gives it back on leaving.
  GdkDisplay* display = gtk_widget_get_display(window.get());
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window.get()));
  int index = 0;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) index = i;
  }
  gtk_window_fullscreen_on_monitor(toplevel, gtk_widget_get_screen(window.get()), index);
}

bool Host::is_fullscreen() const {
  GdkWindow* surface = gtk_widget_get_window(window.get());
  return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void Host::hold_display(bool awake) {
  // Not before: a start that is neither fullscreen nor locked asks nothing of the session bus,
  // whose connection would otherwise come before its first paint.
  if (awake && !keep_awake && !application.empty()) {
    keep_awake = std::make_unique<KeepAwake>(gtk_widget_get_display(window.get()), application, idle_inhibit->available());
    if (!portal_name.empty()) keep_awake->parent_window(portal_name);
  }
  if (keep_awake) keep_awake->want(awake);
  if (idle_inhibit) idle_inhibit->want(awake);
}

void Host::scroll_field(const std::optional<scroll::Field>& field) {
  if (native_scroll) native_scroll->report(field);
}

void Host::page_locked(bool locked) {
  if (native_scroll) native_scroll->set_locked(locked);
}

int Host::scale() const { return gtk_widget_get_scale_factor(window.get()); }

void Host::run() { gtk_main(); }

void Host::quit() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

namespace {

// The toplevel with the view in it, shown on its monitor and given the focus as described.
void make_window(Host& host, const AppDescription& app, const WindowDescription& description,
                 const WindowOptions& options) {
  host.window = take_widget(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* window = GTK_WINDOW(host.window.get());
  const std::string title(description.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, description.width, description.height);
  gtk_window_set_resizable(window, description.resizable);
  gtk_window_set_decorated(window, description.decorations);
  set_icon(host.window.get(), description);
  paint_background(host.window.get(), host.view.get(), description.background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host.view.get()));
  host.native_scroll = std::make_unique<NativeScroll>(host.view.get(), options.allow_automation,
                                                      static_cast<unsigned>(options.scroll_rest.count()));
  take_file_drops(host);
  host.idle_inhibit = std::make_unique<IdleInhibit>(host.window.get());
  host.application = std::string(app.name);
  host.portal_window = std::make_unique<PortalWindow>(host.window.get(), [&host](std::string id) {
    host.portal_name = id;
    if (host.keep_awake) host.keep_awake->parent_window(std::move(id));
  });
  place_window(window, description);
}

// A window that never reaches the screen, its view of the described size.
void make_offscreen_window(Host& host, const WindowDescription& description) {
  host.window = take_widget(gtk_offscreen_window_new());
  gtk_window_set_default_size(GTK_WINDOW(host.window.get()), description.width, description.height);
  gtk_widget_set_size_request(GTK_WIDGET(host.view.get()), description.width, description.height);
  gtk_container_add(GTK_CONTAINER(host.window.get()), GTK_WIDGET(host.view.get()));
}

}  // namespace

}  // namespace gtk

std::variant<std::unique_ptr<WebWindow>, Failure> open_window(const AppDescription& app,
                                                              const WindowDescription& description,
                                                              ContentOrigin content, const WindowOptions& options,
                                                              WindowEvents events) {
  // The identifier names the window's class (the desktop entry's StartupWMClass) and its
  // Wayland application id.
  const std::string identifier(app.identifier);
  g_set_prgname(identifier.c_str());
  if (auto failure = gtk::open_display()) return *failure;
  // After GTK's start, which sets the class to the program name with a capital first letter.
  gdk_set_program_class(identifier.c_str());
  g_set_application_name(std::string(app.name).c_str());

  auto host = std::make_unique<gtk::Host>();
  host->origin = std::string(content.origin);
  host->handler = std::move(content.handler);
  host->events = std::move(events);
  auto context = gtk::make_context(options.data_folder);
  if (auto* failure = std::get_if<Failure>(&context)) return *failure;
  host->context = std::get<Object<WebKitWebContext>>(std::move(context));
  gtk::serve_content(*host, content.scheme);

  auto settings = gtk::make_settings();
  host->content_manager = adopt(webkit_user_content_manager_new());
  host->view = take(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", host->context.get(), "settings", settings.get(), "user-content-manager",
      host->content_manager.get(), "is-controlled-by-automation", options.allow_automation ? TRUE : FALSE, nullptr)));
  if (options.allow_automation) gtk::allow_automation(*host, app);
  gtk::keep_to_content(*host);
  if (description.offscreen) {
    gtk::make_offscreen_window(*host, description);
  } else {
    gtk::make_window(*host, app, description, options);
  }
  g_signal_connect(host->window.get(), "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<gtk::Host*>(data)->quit(); }), host.get());
  gtk::pass_messages(*host, options.message_handler);
  gtk::refuse_downloads(*host);
  gtk::watch_page(*host);

  if (description.offscreen || description.visible) gtk_widget_show_all(host->window.get());
  if (!description.offscreen && description.visible && description.focus) {
    gtk_window_present(GTK_WINDOW(host->window.get()));
    gtk_widget_grab_focus(GTK_WIDGET(host->view.get()));
  }
  return std::unique_ptr<WebWindow>(std::move(host));
}

}  // namespace quillora::platform
