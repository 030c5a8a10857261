#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "app/print_line.hpp"
#include "platform/loop_timer.hpp"
#include "platform/gtk/idle_inhibit.hpp"
#include "platform/gtk/keep_awake.hpp"
#include "platform/gtk/native_scroll.hpp"
#include "platform/gtk/portal_window.hpp"
#include "platform/gtk/widget.hpp"
#include "platform/web_window.hpp"

namespace quillora::platform::gtk {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};
using UserScript = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

// The GTK 3 + WebKitGTK window: everything it needs while the event loop runs. Every signal
// handler that points at it is disconnected before it goes.
class Host final : public WebWindow {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() override;

  // In window.cpp but show_notice (notice.cpp).
  void set_document_scripts(std::span<const std::string> scripts) override;
  void load(std::string_view address) override;
  void post_event(std::string_view name, std::string_view detail_json) override;
  void set_fullscreen(bool on) override;
  bool is_fullscreen() const override;
  void hold_display(bool awake) override;
  void show_notice(std::string_view text, bool dark_text) override;
  void scroll_field(const std::optional<scroll::Field>& field) override;
  void page_locked(bool locked) override;
  int scale() const override;
  std::unique_ptr<app::Timer> after(std::chrono::milliseconds delay, std::function<void()> task) override {
    return loop_after(delay, std::move(task));
  }
  void run() override;
  void quit() override;

  bool showing_content() const;

  std::string origin;
  RequestHandler handler;  // the content origin's, shared with the scheme it serves
  WindowEvents events;
  Object<WebKitWebContext> context;
  Object<WebKitUserContentManager> content_manager;
  Object<WebKitWebView> view;
  Widget window;
  std::vector<UserScript> document_scripts;
  bool drag_inside = false;
  guint leave_report = 0;  // idle source that reports a drag leaving the window
  bool running = false;

  // For building the answers to the page's messages, inside a message handler or not: made
  // once the window has mapped, or by the first message if that comes first.
  Object<JSCContext> script_context;
  guint script_context_idle = 0;
  void make_script_context() {
    if (!script_context) script_context = adopt(jsc_context_new());
  }
  // Made when the display is first to be held, for `application`; an offscreen window (no
  // application) holds nothing.
  std::unique_ptr<KeepAwake> keep_awake;
  std::string application;
  std::unique_ptr<IdleInhibit> idle_inhibit;  // the Wayland side of keep_awake
  std::unique_ptr<PortalWindow> portal_window;  // names the window to keep_awake's portal
  std::string portal_name;                      // that name, once the window has one
  // Over the view; goes before the view and the window.
  std::unique_ptr<NativeScroll> native_scroll;
};

// The web context storing in `data_folder` (none: the engine's default place), with the web
// process's memory limits; the failure when the folder cannot be made.
std::variant<Object<WebKitWebContext>, Failure> make_context(const std::optional<std::string>& data_folder);
// The web process's memory limits (web_memory.cpp).
using MemoryPressure = std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>;
MemoryPressure web_memory_limits();
// The web view's settings. Every view that draws the plate takes them: accelerated
// compositing draws the glyphs' anti-aliased edges a level apart from drawing without it.
Object<WebKitSettings> make_settings();

// Serves the content origin in the host's context (content_scheme.cpp).
void serve_content(Host& host, std::string_view scheme);
// Loads an address of the content origin; a page the origin answers with HTML goes to the
// view with its text, sparing the view the round trip through the scheme.
void load_content(Host& host, std::string_view address);
// Keeps the view to the content origin: new windows go to the system's browser when they
// are web addresses, and nowhere else (navigation_policy.cpp).
void keep_to_content(Host& host);
// Files dragged onto the window are taken by the window, never by the page (file_drops.cpp).
void take_file_drops(Host& host);
// Lets a WebDriver session drive the one view (automation.cpp).
void allow_automation(Host& host, const AppDescription& app);
// The window's icon, and the plate's background painted before the page (window_look.cpp).
void set_icon(GtkWidget* window, const WindowDescription& description);
void paint_background(GtkWidget* window, WebKitWebView* view, std::string_view colour);
// Hands the page's messages, and the window's fullscreen changes, to the host's events
// (page_messages.cpp).
void pass_messages(Host& host, std::string_view handler_name);
// Tells the host's events when the page's web process dies and when a load starts or
// finishes (page_watch.cpp).
void watch_page(Host& host);
// Removes the saving entries from the context menu and cancels every download (downloads.cpp).
void refuse_downloads(Host& host);

using app::print_line;

}  // namespace quillora::platform::gtk
