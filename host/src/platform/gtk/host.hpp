#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core.hpp"
#include "app/page_loads.hpp"
#include "app/print_line.hpp"
#include "bridge/dispatcher.hpp"
#include "platform/addresses.hpp"
#include "platform/gtk/widget.hpp"
#include "platform/gtk/idle_inhibit.hpp"
#include "platform/gtk/keep_awake.hpp"
#include "platform/gtk/native_scroll.hpp"
#include "platform/gtk/portal_window.hpp"
#include "platform/platform.hpp"

namespace quillora::platform::gtk {

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const noexcept { webkit_script_message_reply_unref(reply); }
};
using Reply = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};
using UserScript = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

// Everything the window needs while the event loop runs. Lives on run()'s stack; every
// signal handler that points at it is disconnected before it goes.
struct Host {
  std::string origin;
  Object<WebKitWebContext> context;
  Object<WebKitUserContentManager> content_manager;
  Object<WebKitWebView> view;
  Widget window;
  UserScript start_script;  // the start record's script, see set_start_record()
  app::PageLoads page_loads;
  std::string key_colour;  // the window's background, for the failure message
  bool drag_inside = false;
  guint leave_report = 0;  // idle source that reports a drag leaving the window

  // For building the bridge's answers, inside a message handler or not.
  Object<JSCContext> script_context;
  // Answers the page's bridge messages; see wire_bridge().
  std::unique_ptr<bridge::Dispatcher> bridge;
  std::unique_ptr<KeepAwake> keep_awake;
  std::unique_ptr<IdleInhibit> idle_inhibit;  // the Wayland side of keep_awake
  std::unique_ptr<PortalWindow> portal_window;  // names the window to keep_awake's portal
  // Over the view; goes before the view and the window.
  std::unique_ptr<NativeScroll> native_scroll;

  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host();

  bool showing_content() const;
  // Drag and drop events go to the page as DOM events; the page listens to none of them.
  void tell_page(std::string_view event, const nlohmann::json& detail);
};

// The user-data folder (also the web engine's), when there is a home to find it in.
std::optional<std::string> data_folder_of(const AppDescription& app);
// The web context storing in the user-data folder; null with `failure` set when it cannot be made.
Object<WebKitWebContext> make_context(const AppDescription& app, std::optional<Failure>& failure);
// The web view's settings. Every view that draws the plate takes them: accelerated
// compositing draws the glyphs' anti-aliased edges a level apart from drawing without it.
Object<WebKitSettings> make_settings();
// Serves the content origin in `context`.
void register_content_scheme(WebKitWebContext* context, ContentOrigin& content);
// What every page's host needs before its view: the content origin, served in a web context
// that stores in the user-data folder. Returns the bridge's token.
std::variant<std::string, Failure> open_content(Host& host, const AppDescription& app, ContentOrigin& content);

// Installs the bridge object at document start and hands its messages, and the window's
// fullscreen changes, to a dispatcher that drives `window`.
void wire_bridge(Host& host, app::Window& window, std::string token);

// Removes the saving entries from the context menu and cancels every download.
void refuse_downloads(Host& host);

// Tells the core when the page's web process dies or the page loads again by itself.
void watch_page(Host& host);

// The window as the application core drives it.
class CoreWindow final : public app::Window {
 public:
  explicit CoreWindow(Host& host) : host_(host) {}
  // The first record is this start's own, for every load but a reload after a death.
  void load_page(std::string_view start_record) override;
  void send_to_page(std::string_view message) override;
  void hold_display(bool awake) override;
  // Leaves fullscreen and shows a native message that Escape or a click closes.
  void give_up_on_page() override;
  void set_fullscreen(bool on) override;
  bool is_fullscreen() const override;
  std::unique_ptr<app::Timer> after(std::chrono::milliseconds delay, std::function<void()> task) override;

 private:
  Host& host_;
};

// Gives the page the start record (a JSON object) as `__QUILLORA_START__` from its next
// load on, in place of any earlier one.
void set_start_record(Host& host, std::string_view record_json);

using app::print_line;

}  // namespace quillora::platform::gtk
