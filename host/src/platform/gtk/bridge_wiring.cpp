// The GTK side of the window-control bridge: the startup script that gives the page its
// bridge object, and the answers to the page's messages.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "bridge/bridge.hpp"
#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

constexpr const char* kHandlerName = "quillora";

// Longest wait for the window manager to apply a fullscreen change before answering anyway
// (without a window manager the change never comes).
constexpr guint kFullscreenWaitMs = 1000;

// Runs before any page script, in the main frame of the content origin only (WebKit's allow
// list plus the check inside). The token stays in this closure; the globals are frozen and
// cannot be replaced. Everything the bridge calls later is taken now, before a page script
// could replace it, and the message is put together by hand: no page-provided toJSON or
// replaced JSON.stringify ever sees an object that holds the token.
std::string startup_script(std::string_view origin, std::string_view token) {
  nlohmann::json labels = nlohmann::json::array();
  for (std::string_view label : bridge::kWindowLabels) labels.push_back(label);
  return "(() => {\n"
         "  if (window.top !== window || location.protocol + '//' + location.host !== " +
         nlohmann::json(origin).dump() +
         ") return;\n"
         "  const handler = window.webkit.messageHandlers." +
         kHandlerName +
         ";\n"
         "  const post = handler.postMessage.bind(handler);\n"
         "  const stringify = JSON.stringify;\n"
         "  const reject = Promise.reject.bind(Promise);\n"
         "  const Failure = TypeError;\n"
         "  const head = '{\"token\":' + " +
         nlohmann::json(nlohmann::json(token).dump()).dump() +
         ";\n"
         "  const invoke = (label, operation, args) => {\n"
         "    try {\n"
         "      if (typeof label !== 'string' || typeof operation !== 'string') {\n"
         "        return reject(new Failure('window label and operation must be strings'));\n"
         "      }\n"
         "      const given = stringify(args === undefined ? {} : args);\n"
         "      if (typeof given !== 'string') return reject(new Failure('arguments must be a JSON object'));\n"
         "      return post(head + ',\"window\":' + stringify(label) + ',\"operation\":' + stringify(operation) +\n"
         "        ',\"args\":' + given + '}');\n"
         "    } catch (error) {\n"
         "      return reject(error);\n"
         "    }\n"
         "  };\n"
         "  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });\n"
         "  Object.defineProperty(window, '__QUILLORA_HOST__', fixed(Object.freeze({ invoke })));\n"
         "  Object.defineProperty(window, '__QUILLORA_WINDOWS__', fixed(Object.freeze({ all: Object.freeze(" +
         labels.dump() + "), current: " + nlohmann::json(bridge::kCurrentWindow).dump() +
         " })));\n"
         "})();\n";
}

// Dropped requests whose replies are held back unanswered; beyond that the oldest is let go.
constexpr std::size_t kHeldDropsMax = 64;

gboolean flush_drop_log(gpointer data) {
  auto& host = *static_cast<Host*>(data);
  host.drop_log_flush = 0;
  if (const auto line = host.drop_log.flush(bridge::DropLog::Clock::now())) print_line(*line);
  return G_SOURCE_REMOVE;
}

// No reply, one rate-limited line.
void drop(Host& host, std::string_view diagnostic, WebKitScriptMessageReply* reply) {
  host.dropped.emplace_back(webkit_script_message_reply_ref(reply));
  if (host.dropped.size() > kHeldDropsMax) host.dropped.pop_front();
  const auto now = bridge::DropLog::Clock::now();
  if (const auto line = host.drop_log.note(diagnostic, now)) print_line(*line);
  const auto due = host.drop_log.flush_due();
  if (due && host.drop_log_flush == 0) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    host.drop_log_flush = g_timeout_add(static_cast<guint>(std::max<decltype(wait)>(wait, 0)), flush_drop_log, &host);
  }
}

void answer_null(WebKitScriptMessageReply* reply, JSCContext* context) {
  const auto null = adopt(jsc_value_new_null(context));
  webkit_script_message_reply_return_value(reply, null.get());
}

// Answers every setFullscreen that waits for the window manager.
void settle_fullscreen(Host& host) {
  if (host.fullscreen_timeout != 0) {
    g_source_remove(host.fullscreen_timeout);
    host.fullscreen_timeout = 0;
  }
  if (host.awaiting_fullscreen.empty()) return;
  if (!host.script_context) host.script_context = adopt(jsc_context_new());
  for (Reply& reply : std::exchange(host.awaiting_fullscreen, {})) answer_null(reply.get(), host.script_context.get());
}

void set_fullscreen(Host& host, bool on, WebKitScriptMessageReply* reply, JSCContext* context) {
  const auto step = host.fullscreen.request(on);
  if (step == bridge::FullscreenRequests::Step::answer_now) {
    answer_null(reply, context);
    return;
  }
  host.awaiting_fullscreen.emplace_back(webkit_script_message_reply_ref(reply));
  if (step == bridge::FullscreenRequests::Step::apply_and_wait) {
    auto* window = GTK_WINDOW(host.window.get());
    if (on) {
      // Fullscreen on the monitor that shows the window now; the window manager keeps the
      // placement from before and gives it back on leaving.
      GdkDisplay* display = gtk_widget_get_display(host.window.get());
      GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(host.window.get()));
      int index = 0;
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        if (gdk_display_get_monitor(display, i) == monitor) index = i;
      }
      gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(host.window.get()), index);
    } else {
      gtk_window_unfullscreen(window);
    }
    // Each new change gets the whole wait.
    if (host.fullscreen_timeout != 0) g_source_remove(host.fullscreen_timeout);
    host.fullscreen_timeout = 0;
  }
  if (host.fullscreen_timeout == 0) {
    host.fullscreen_timeout = g_timeout_add(kFullscreenWaitMs, +[](gpointer data) -> gboolean {
      auto& self = *static_cast<Host*>(data);
      self.fullscreen_timeout = 0;
      // A change that comes back to where the window was may show no state change at all.
      GdkWindow* surface = gtk_widget_get_window(self.window.get());
      self.fullscreen.give_up(surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
      settle_fullscreen(self);
      if (self.core != nullptr) self.core->fullscreen_changed(self.fullscreen.is_fullscreen());
      return G_SOURCE_REMOVE;
    }, &host);
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (!host.showing_content()) {
    drop(host, "bridge: request from a page outside the content origin dropped", reply);
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    drop(host, "bridge: malformed request dropped", reply);
    return TRUE;
  }
  String text(jsc_value_to_string(value));
  const bridge::Decision decision = bridge::decide(text.get(), host.token);
  JSCContext* context = jsc_value_get_context(value);
  std::visit(
      [&](const auto& what) {
        using Kind = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<Kind, bridge::Drop>) {
          drop(host, what.diagnostic, reply);
        } else if constexpr (std::is_same_v<Kind, bridge::Reject>) {
          webkit_script_message_reply_return_error_message(reply, what.message.c_str());
        } else if constexpr (std::is_same_v<Kind, bridge::QueryFullscreen>) {
          // The state the window is in, or is about to reach once a pending change lands.
          const auto answer = adopt(jsc_value_new_boolean(context, host.fullscreen.reaching()));
          webkit_script_message_reply_return_value(reply, answer.get());
        } else if constexpr (std::is_same_v<Kind, bridge::ReportField>) {
          if (host.plate) host.plate->report(what.field);
          answer_null(reply, context);
        } else if constexpr (std::is_same_v<Kind, bridge::ReportState>) {
          if (host.plate) host.plate->set_locked(what.locked);
          // The reply goes first: the core may send the page a message at once.
          answer_null(reply, context);
          if (host.core != nullptr) {
            host.core->page_reported(nlohmann::json::parse(what.plate, nullptr, false), what.locked, what.applied);
          }
        } else if constexpr (std::is_same_v<Kind, bridge::ReportDrawn>) {
          answer_null(reply, context);
          if (host.shot_log != nullptr) host.shot_log->drawn(nlohmann::json::parse(what.drawn, nullptr, false));
        } else if constexpr (std::is_same_v<Kind, bridge::ReportStill>) {
          answer_null(reply, context);
          if (host.shot_log != nullptr) host.shot_log->still(what.png_base64);
        } else {
          set_fullscreen(host, what.fullscreen, reply, context);
        }
      },
      decision);
  return TRUE;
}

}  // namespace

void wire_bridge(Host& host) {
  WebKitUserContentManager* manager = host.content_manager.get();
  const std::string script = startup_script(host.origin, host.token);
  const std::string allowed = host.origin + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &host);

  g_signal_connect(host.window.get(), "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto& self = *static_cast<Host*>(data);
                     if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
                       const bool now = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                       if (self.fullscreen.confirmed(now)) settle_fullscreen(self);
                       if (self.core != nullptr) self.core->fullscreen_changed(self.fullscreen.is_fullscreen());
                     }
                     return FALSE;
                   }),
                   &host);
}

}  // namespace quillora::platform::gtk
