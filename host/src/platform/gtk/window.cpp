// The GTK 3 + WebKitGTK 4.1 window layer: the window, its web view, the content scheme,
// the user-data folder, file drops and the navigation rules.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core.hpp"
#include "app/values.hpp"
#include "bridge/bridge.hpp"
#include "platform/acceleration.hpp"
#include "platform/attached.hpp"
#include "platform/addresses.hpp"
#include "platform/gtk/widget.hpp"
#include "platform/gtk/host.hpp"
#include "platform/gtk/monitors.hpp"
#include "platform/platform.hpp"

namespace quillora::platform {

gtk::Host::~Host() {
  if (leave_report != 0) g_source_remove(leave_report);
  for (gpointer object : {static_cast<gpointer>(window.get()), static_cast<gpointer>(view.get()),
                          static_cast<gpointer>(content_manager.get()), static_cast<gpointer>(context.get())}) {
    if (object != nullptr) g_signal_handlers_disconnect_by_data(object, this);
  }
}

bool gtk::Host::showing_content() const {
  const char* address = webkit_web_view_get_uri(view.get());
  return address != nullptr && is_in_origin(address, origin);
}

void gtk::Host::tell_page(std::string_view event, const nlohmann::json& detail) {
  if (!showing_content()) return;
  const std::string script = "window.dispatchEvent(new CustomEvent(" + nlohmann::json(event).dump() +
                             ",{detail:" + detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                             "}));";
  webkit_web_view_evaluate_javascript(view.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

namespace {

using gtk::Host;
using gtk::print_line;

// The web view's acceleration policy: QUILLORA_ACCELERATION for this start, else chosen by
// whether the machine has a GPU (acceleration.hpp).
WebKitHardwareAccelerationPolicy acceleration_policy() {
  const auto choice = choose_acceleration(std::getenv("QUILLORA_ACCELERATION"), gpu_present());
  if (choice.warning) print_line(*choice.warning);
  switch (choice.policy) {
    case Acceleration::never:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    case Acceleration::on_demand:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    case Acceleration::always:
      break;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

// Serves the content origin. Owned by the web context, which frees it with the context.
struct SchemeService {
  RequestHandler handler;

  static void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& self = *static_cast<SchemeService*>(data);
    const char* address = webkit_uri_scheme_request_get_uri(request);
    content::Response answer;
    try {
      answer = self.handler(address != nullptr ? address : "");
    } catch (const std::exception& error) {
      Error failure(g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.what()));
      webkit_uri_scheme_request_finish_error(request, failure.get());
      return;
    }
    if (answer.diagnostic) print_line(*answer.diagnostic);

    // Hand the body to GLib without a copy; the stream frees it when WebKit is done.
    auto body = std::make_unique<std::string>(std::move(answer.body));
    const std::size_t size = body->size();
    const void* start = body->data();
    Bytes bytes(g_bytes_new_with_free_func(
        start, size, [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string*>(owned)); },
        body.release()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    if (!answer.content_type.empty()) {
      webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    }
    // Without the headers on the response itself, fetch() sees no Content-Type at all.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  static void destroy(gpointer data) { std::unique_ptr<SchemeService>(static_cast<SchemeService*>(data)); }
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = raw != nullptr ? raw : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Never a second window of ours: web addresses go to the system's browser, the rest nowhere.
    if (is_web_address(address)) {
      GError* raw_error = nullptr;
      if (!g_app_info_launch_default_for_uri(std::string(address).c_str(), nullptr, &raw_error)) {
        Error error(raw_error);
        print_line(std::string("Opening a web address in the browser failed: ") + error->message);
      }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (may_show_in_view(address, host.origin)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Files dragged onto the window are taken by the window, never by the page.
void wire_file_drops(Host& host) {
  gtk_drag_dest_unset(GTK_WIDGET(host.view.get()));
  gtk_drag_dest_set(host.window.get(), GtkDestDefaults(0), nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(host.window.get());

  g_signal_connect(host.window.get(), "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer data) -> gboolean {
                     auto& self = *static_cast<Host*>(data);
                     gdk_drag_status(drag, GDK_ACTION_COPY, time);
                     if (!self.drag_inside) {
                       self.drag_inside = true;
                       self.tell_page("quillora:drag-over", nlohmann::json::object());
                     }
                     return TRUE;
                   }),
                   &host);
  // GTK also sends drag-leave right before drag-drop: the leave is reported only when no
  // drop follows in the same turn of the event loop, so a drop is never announced as a leave.
  g_signal_connect(host.window.get(), "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                     auto& self = *static_cast<Host*>(data);
                     self.drag_inside = false;
                     if (self.leave_report != 0) return;
                     self.leave_report = g_idle_add(+[](gpointer data) -> gboolean {
                       auto& later = *static_cast<Host*>(data);
                       later.leave_report = 0;
                       later.tell_page("quillora:drag-leave", nlohmann::json::object());
                       return G_SOURCE_REMOVE;
                     }, &self);
                   }),
                   &host);
  g_signal_connect(host.window.get(), "drag-drop",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* drag, gint, gint, guint time, gpointer data) -> gboolean {
                     auto& self = *static_cast<Host*>(data);
                     if (self.leave_report != 0) {
                       g_source_remove(self.leave_report);
                       self.leave_report = 0;
                     }
                     GdkAtom target = gtk_drag_dest_find_target(widget, drag, nullptr);
                     if (target == GDK_NONE) {
                       gtk_drag_finish(drag, FALSE, FALSE, time);
                     } else {
                       gtk_drag_get_data(widget, drag, target, time);
                     }
                     return TRUE;
                   }),
                   &host);
  g_signal_connect(host.window.get(), "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* selection, guint,
                                  guint time, gpointer data) {
                     auto& self = *static_cast<Host*>(data);
                     nlohmann::json paths = nlohmann::json::array();
                     gchar** uris = gtk_selection_data_get_uris(selection);
                     for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
                       String path(g_filename_from_uri(*uri, nullptr, nullptr));
                       if (path) paths.push_back(path.get());
                     }
                     g_strfreev(uris);
                     gtk_drag_finish(drag, TRUE, FALSE, time);
                     self.drag_inside = false;
                     self.tell_page("quillora:drag-drop", {{"paths", paths}});
                   }),
                   &host);
}

void allow_automation(Host& host, const AppDescription& app) {
  webkit_web_context_set_automation_allowed(host.context.get(), TRUE);
  struct Automation {
    WebKitWebView* view;
    std::string name;
    guint64 version[3];
  };
  auto automation = std::make_unique<Automation>(Automation{host.view.get(), std::string(app.name), {0, 0, 0}});
  const std::string version(app.version);
  std::sscanf(version.c_str(), "%" G_GUINT64_FORMAT ".%" G_GUINT64_FORMAT ".%" G_GUINT64_FORMAT,
              &automation->version[0], &automation->version[1], &automation->version[2]);
  g_signal_connect_data(
      host.context.get(), "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        const auto& self = *static_cast<Automation*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self.name.c_str());
        webkit_application_info_set_version(info, self.version[0], self.version[1], self.version[2]);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The session drives the one view we have; it never gets a window of its own.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                           return WEBKIT_WEB_VIEW(view);
                         }),
                         self.view);
      }),
      automation.release(), [](gpointer data, GClosure*) { std::unique_ptr<Automation>(static_cast<Automation*>(data)); },
      GConnectFlags(0));
}

void set_icon(GtkWindow* window, const WindowDescription& description) {
  const auto side = description.icon_size;
  if (side <= 0 || description.icon_rgba.size() != static_cast<std::size_t>(side) * side * 4) return;
  Bytes pixels(g_bytes_new_static(description.icon_rgba.data(), description.icon_rgba.size()));
  auto picture = adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4));
  gtk_window_set_icon(window, picture.get());
}

// The plate's background, shown from the moment the window maps so no grey, white or other
// frame shows before the page paints.
void paint_background(GtkWidget* window, WebKitWebView* view, std::string_view colour) {
  const auto parsed = app::Colour::parse(colour);
  const auto* key = std::get_if<app::Colour>(&parsed);
  if (key == nullptr) return;
  const GdkRGBA background{key->red() / 255.0, key->green() / 255.0, key->blue() / 255.0, 1.0};
  const std::string text = key->text();
  auto css = adopt(gtk_css_provider_new());
  const std::string rule = "window { background-color: " + text + "; background-image: none; }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  webkit_web_view_set_background_color(view, &background);
}

// How long the native scroll stays still before it gives the picture back to the view; a test
// (automation start) may hold it longer with QUILLORA_SCROLL_REST_MS.
unsigned scroll_rest_ms(const RunOptions& options) {
  constexpr unsigned kRestMs = 500;
  const char* given = options.allow_automation ? std::getenv("QUILLORA_SCROLL_REST_MS") : nullptr;
  if (given == nullptr) return kRestMs;
  const auto value = g_ascii_strtoull(given, nullptr, 10);
  return value > 0 && value < 3'600'000 ? static_cast<unsigned>(value) : kRestMs;
}

}  // namespace

std::optional<std::string> gtk::data_folder_of(const AppDescription& app) {
  const char* home = std::getenv("HOME");
  return user_data_folder(std::getenv("XDG_DATA_HOME"), home != nullptr ? home : g_get_home_dir(), app.identifier);
}

namespace {

// A plate runs through a whole shooting day. WebKit's default limit is the machine's memory
// (up to 3 GB), so the web process would never trim its caches and freed pages; past a third
// of this limit it trims them at each 30-second check, without stopping the page. Its most
// thorough release, which also drops compiled scripts, waits for four fifths of it.
constexpr unsigned kWebMemoryLimitMb = 200;
constexpr double kWebTrimFraction = 0.33;
constexpr double kWebThoroughTrimFraction = 0.8;

Object<WebKitWebContext> new_context(WebKitWebsiteDataManager* manager) {
  using Settings = std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>;
  Settings pressure{webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free};
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebMemoryLimitMb);
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(), kWebThoroughTrimFraction);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure.get(), kWebTrimFraction);
  if (manager == nullptr) {
    return adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure.get(), nullptr)));
  }
  return adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                               "memory-pressure-settings", pressure.get(), nullptr)));
}

}  // namespace

Object<WebKitWebContext> gtk::make_context(const AppDescription& app, std::optional<Failure>& failure) {
  const auto folder = data_folder_of(app);
  if (!folder) {
    // No data home to be found: the web view keeps its own default location.
    return new_context(nullptr);
  }
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) {
    failure = Failure{"cannot create the user-data folder " + *folder + ": " + error.message()};
    return nullptr;
  }
  // Without both directories WebKit also writes ~/.cache/<program> and ~/.local/share/<program>.
  const std::string data_directory = *folder + "/data";
  const std::string cache_directory = *folder + "/cache";
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_directory.c_str(),
                                                       "base-cache-directory", cache_directory.c_str(), nullptr));
  return new_context(manager.get());
}

Object<WebKitSettings> gtk::make_settings() {
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings.get(), acceleration_policy());
  return settings;
}

void gtk::register_content_scheme(WebKitWebContext* context, ContentOrigin& content) {
  const std::string scheme(content.scheme);
  auto service = std::make_unique<SchemeService>(SchemeService{std::move(content.handler)});
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &SchemeService::on_request, service.release(),
                                         &SchemeService::destroy);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::variant<std::string, Failure> gtk::open_content(Host& host, const AppDescription& app, ContentOrigin& content) {
  host.origin = std::string(content.origin);
  auto token = bridge::make_token();
  if (!token) return Failure{"cannot read the system's random source for the bridge token"};
  std::optional<Failure> failure;
  host.context = make_context(app, failure);
  if (failure) return *failure;
  register_content_scheme(host.context.get(), content);
  return std::move(*token);
}

std::optional<Failure> run(const AppDescription& app, const WindowDescription& description, ContentOrigin content,
                           const RunOptions& options) {
  // The identifier names the window's class (the desktop entry's StartupWMClass) and its
  // Wayland application id.
  const std::string identifier(app.identifier);
  g_set_prgname(identifier.c_str());
  if (auto failure = gtk::open_display()) return failure;
  // After GTK's start, which sets the class to the program name with a capital first letter.
  gdk_set_program_class(identifier.c_str());
  const std::string name(app.name);
  g_set_application_name(name.c_str());

  Host host;
  gtk::CoreWindow core_window(host);
  auto token = gtk::open_content(host, app, content);
  if (auto* failure = std::get_if<Failure>(&token)) return *failure;
  const auto data_folder = gtk::data_folder_of(app);

  auto settings = gtk::make_settings();
  host.content_manager = adopt(webkit_user_content_manager_new());
  host.view = take(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", host.context.get(), "settings", settings.get(), "user-content-manager",
      host.content_manager.get(), "is-controlled-by-automation", options.allow_automation ? TRUE : FALSE, nullptr)));
  if (options.allow_automation) allow_automation(host, app);
  g_signal_connect(host.view.get(), "decide-policy", G_CALLBACK(on_decide_policy), &host);

  host.window = gtk::take_widget(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* window = GTK_WINDOW(host.window.get());
  const std::string title(description.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, description.width, description.height);
  gtk_window_set_resizable(window, description.resizable);
  gtk_window_set_decorated(window, description.decorations);
  set_icon(window, description);
  paint_background(host.window.get(), host.view.get(), description.background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host.view.get()));
  host.native_scroll = std::make_unique<gtk::NativeScroll>(host.view.get(), options.allow_automation, scroll_rest_ms(options));
  wire_file_drops(host);
  g_signal_connect(host.window.get(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   nullptr);

  gtk::wire_bridge(host, core_window, std::move(std::get<std::string>(token)));
  gtk::refuse_downloads(host);
  host.key_colour = std::string(description.background);
  gtk::watch_page(host);
  host.idle_inhibit = std::make_unique<gtk::IdleInhibit>(host.window.get());
  host.keep_awake = std::make_unique<gtk::KeepAwake>(gtk_widget_get_display(host.window.get()), name, host.idle_inhibit->available());
  host.portal_window = std::make_unique<gtk::PortalWindow>(
      host.window.get(), [keep_awake = host.keep_awake.get()](std::string id) { keep_awake->parent_window(std::move(id)); });
  host.page_loads.address = host.origin + "/" + std::string(description.start_path);
  gtk::place_window(window, description);
  if (description.visible) {
    gtk_widget_show_all(host.window.get());
    if (description.focus) {
      gtk_window_present(window);
      gtk_widget_grab_focus(GTK_WIDGET(host.view.get()));
    }
  }
  // Load once the window is on its way to the screen: the green shows at once and the web
  // processes start while the window maps.
  app::Core core(core_window);
  host.bridge->core = &core;
  Attached attached(core, *host.bridge, options, data_folder, [](std::string_view line) { gtk::print_line(line); });
  if (options.attach_core) options.attach_core(core);
  core.start(attached.start_record(options.start_record));
  gtk_main();
  host.bridge->core = nullptr;
  return std::nullopt;
}

}  // namespace quillora::platform
