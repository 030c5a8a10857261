#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/core.hpp"
#include "app/print_line.hpp"
#include "record/shot_log.hpp"
#include "bridge/drop_log.hpp"
#include "bridge/fullscreen_requests.hpp"
#include "net/plate_control.hpp"
#include "platform/gtk/addresses.hpp"
#include "platform/gtk/gobject.hpp"
#include "platform/gtk/idle_inhibit.hpp"
#include "platform/gtk/keep_awake.hpp"
#include "platform/gtk/native_plate.hpp"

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
  std::string start_record;  // this start's record, for the page's own reloads
  std::string start_address;        // the page loaded at start and after a crash
  std::string key_colour;           // the window's background, for the failure message
  // The page is loading with the record made after its process died: once that load is
  // done, later loads get this start's own record again.
  bool recovering = false;
  // What the screen shows and every change to it; set while the event loop runs.
  app::Core* core = nullptr;
  // What the screen showed, line by line; set while the event loop runs, unless turned off.
  record::ShotLog* shot_log = nullptr;
  // The network's control of the plate, beside the core; set while the event loop runs.
  net::PlateControl* control = nullptr;
  bool drag_inside = false;
  guint leave_report = 0;  // idle source that reports a drag leaving the window

  // Window-control bridge.
  std::string token;
  bridge::FullscreenRequests fullscreen;
  // setFullscreen requests answered once the window has reached the state asked for.
  std::vector<Reply> awaiting_fullscreen;
  guint fullscreen_timeout = 0;
  std::unique_ptr<KeepAwake> keep_awake;
  std::unique_ptr<IdleInhibit> idle_inhibit;  // the Wayland side of keep_awake
  // For building answers outside a message handler.
  Object<JSCContext> script_context;
  // Requests without the right token are never answered; holding the reply keeps WebKit
  // from answering them with undefined. Only the newest few are held (a looping sender
  // must not grow memory), and their stderr lines are rate-limited.
  std::deque<Reply> dropped;
  bridge::DropLog drop_log;
  guint drop_log_flush = 0;
  // Over the view; goes before the view and the window.
  std::unique_ptr<NativePlate> plate;

  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host();

  bool showing_content() const;
  // Drag and drop events go to the page as DOM events; the page listens to none of them.
  void tell_page(std::string_view event, const nlohmann::json& detail);
};

// Installs the bridge object at document start and answers its messages.
void wire_bridge(Host& host);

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

 private:
  Host& host_;
};

// Gives the page the start record (a JSON object) as `__QUILLORA_START__` from its next
// load on, in place of any earlier one.
void set_start_record(Host& host, std::string_view record_json);

using app::print_line;

}  // namespace quillora::platform::gtk
