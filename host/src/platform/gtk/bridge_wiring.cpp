// The GTK side of the window-control bridge: the script that gives the page its bridge
// object, the page's messages and their replies, and the window's fullscreen changes, all
// handed to the bridge's dispatcher.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatcher.hpp"
#include "bridge/page_scripts.hpp"
#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

// A WebKit reply. Its values are built in a context of the host's own: the page's context may
// be gone by the time a fullscreen change is answered.
class ScriptReply final : public bridge::Reply {
 public:
  // Takes its own reference on the reply, so it can be answered after on_message has returned. The
  // context is only borrowed: the host's script_context must outlive each ScriptReply.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(context) {}
  void resolve_null() override {
    const auto null = adopt(jsc_value_new_null(context_));
    webkit_script_message_reply_return_value(reply_.get(), null.get());
  }
  void resolve(bool value) override {
    const auto answer = adopt(jsc_value_new_boolean(context_, value));
    webkit_script_message_reply_return_value(reply_.get(), answer.get());
  }
  void resolve_json(std::string_view json) override {
    // A string_view need not end in a null, which the C call needs, hence the copy.
    const auto answer = adopt(jsc_value_new_from_json(context_, std::string(json).c_str()));
    webkit_script_message_reply_return_value(reply_.get(), answer.get());
  }
  void reject(std::string_view message) override {
    webkit_script_message_reply_return_error_message(reply_.get(), std::string(message).c_str());
  }

 private:
  gtk::Reply reply_;
  JSCContext* context_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  std::optional<String> text;
  // Checked first because jsc_value_to_string would turn a number or an object into text too; what
  // is not a string reaches the dispatcher as nullopt. The view passed on points into text, which
  // is freed when this handler returns.
  if (jsc_value_is_string(value)) text.emplace(jsc_value_to_string(value));
  host.bridge->receive(text ? std::optional<std::string_view>(text->get()) : std::nullopt, host.showing_content(),
                       std::make_unique<ScriptReply>(reply, host.script_context.get()));
  // TRUE ends the signal's emission here: the message is taken, even if its answer comes later.
  return TRUE;
}

}  // namespace

// The context and the dispatcher are made before the signals are connected, as the handlers use
// both unchecked. Callbacks keep the host's address, so it must neither move nor go while they can
// run.
void wire_bridge(Host& host, app::Window& window, std::string token) {
  host.script_context = adopt(jsc_context_new());
  host.bridge = std::make_unique<bridge::Dispatcher>(window, std::move(token), [](std::string_view line) { print_line(line); });
  host.bridge->on_field = [&host](const std::optional<scroll::Field>& field) {
    // Tested at each call, not at wiring, so native_scroll may be set later or stay empty.
    if (host.native_scroll) host.native_scroll->report(field);
  };
  host.bridge->on_locked = [&host](bool locked) {
    if (host.native_scroll) host.native_scroll->set_locked(locked);
  };

  WebKitUserContentManager* manager = host.content_manager.get();
  const std::string script = bridge::bridge_script(host.origin, host.bridge->token());
  const std::string allowed = host.origin + "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  // Injected at document start, the bridge is there before the page's own scripts run; only the
  // top frame on the host's origin gets it, not embedded frames.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);

  const std::string handler(bridge::kHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr);
  // The signal's detail must be the name registered above, or on_message would not be called.
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &host);

  g_signal_connect(host.window.get(), "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto& self = *static_cast<Host*>(data);
                     // The signal also comes for focus or maximising: a focus change in fullscreen
                     // still has the bit in new_window_state but not in changed_mask, and is
                     // skipped.
                     if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
                       self.bridge->window_fullscreen((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
                     }
                     return FALSE;
                   }),
                   &host);
}

}  // namespace quillora::platform::gtk
