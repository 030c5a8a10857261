// The plate drawn for a file: the page in a window that never reaches the screen, with the
// user's remembered plate and the command line's over it, until it has described (and, when
// asked, captured) what it drew.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/core.hpp"
#include "bridge/bridge.hpp"
#include "platform/gtk/host.hpp"
#include "platform/gtk/monitors.hpp"
#include "platform/platform.hpp"

namespace quillora::platform {

namespace {
// Loading, fonts and the still take well under a second; a page that says nothing in this
// long never will.
constexpr guint kGiveUpSeconds = 60;
}  // namespace

std::variant<record::Captured, Failure> draw_offscreen(const AppDescription& app, ContentOrigin content,
                                                       std::string_view start_record, std::span<const app::Command> commands,
                                                       int width, int height, bool still) {
  const std::string identifier(app.identifier);
  g_set_prgname(identifier.c_str());
  if (auto failure = gtk::open_display()) return *failure;

  gtk::Host host;
  gtk::CoreWindow core_window(host);
  auto token = gtk::open_content(host, app, content);
  if (auto* failure = std::get_if<Failure>(&token)) return *failure;
  host.content_manager = adopt(webkit_user_content_manager_new());
  auto settings = gtk::make_settings();
  host.view = take(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context.get(), "settings",
                                                settings.get(), "user-content-manager", host.content_manager.get(),
                                                nullptr)));
  host.window = gtk::take_widget(gtk_offscreen_window_new());
  gtk_window_set_default_size(GTK_WINDOW(host.window.get()), width, height);
  gtk_widget_set_size_request(GTK_WIDGET(host.view.get()), width, height);
  gtk_container_add(GTK_CONTAINER(host.window.get()), GTK_WIDGET(host.view.get()));
  gtk::wire_bridge(host, core_window, std::move(std::get<std::string>(token)));
  gtk::refuse_downloads(host);
  gtk::watch_page(host);
  host.page_loads.address = host.origin + "/index.html";
  gtk_widget_show_all(host.window.get());

  const int scale = gtk_widget_get_scale_factor(host.window.get());
  app::Core core(core_window);
  host.bridge->core = &core;
  record::PlateCapture capture(core, width * scale, height * scale, still);
  host.bridge->capture = &capture;
  auto record = nlohmann::json::parse(start_record, nullptr, false);
  if (!record.is_object()) record = nlohmann::json::object();
  if (still) record["takeStill"] = true;
  for (const app::Command& command : commands) (void)core.submit(command, app::Source::command_line);
  core.start(record.dump());

  bool gave_up = false;
  const guint timer = g_timeout_add_seconds(kGiveUpSeconds, +[](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &gave_up);
  auto result = capture.result();
  while (!result && !gave_up) {
    g_main_context_iteration(nullptr, TRUE);
    result = capture.result();
  }
  if (!gave_up) g_source_remove(timer);
  host.bridge->capture = nullptr;
  host.bridge->core = nullptr;
  if (!result) return Failure{"the page drew no plate within " + std::to_string(kGiveUpSeconds) + " s"};
  return std::move(*result);
}

}  // namespace quillora::platform
