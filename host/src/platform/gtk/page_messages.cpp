// The page's messages to the host, each with its reply, and the window's fullscreen changes,
// handed to the host's events.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const noexcept { webkit_script_message_reply_unref(reply); }
};

// A WebKit reply. Its values are built in a context of the host's own: the page's context may
// be gone by the time a fullscreen change is answered.
class ScriptReply final : public Reply {
 public:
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
    const auto answer = adopt(jsc_value_new_from_json(context_, std::string(json).c_str()));
    webkit_script_message_reply_return_value(reply_.get(), answer.get());
  }
  void reject(std::string_view message) override {
    webkit_script_message_reply_return_error_message(reply_.get(), std::string(message).c_str());
  }

 private:
  std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply_;
  JSCContext* context_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  host.make_script_context();
  std::optional<String> text;
  if (jsc_value_is_string(value)) text.emplace(jsc_value_to_string(value));
  auto answer = std::make_unique<ScriptReply>(reply, host.script_context.get());
  if (!host.events.message) return TRUE;
  host.events.message(text ? std::optional<std::string_view>(text->get()) : std::nullopt, host.showing_content(),
                      std::move(answer));
  return TRUE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0 && host.events.fullscreen) {
    host.events.fullscreen((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  }
  return FALSE;
}

}  // namespace

void pass_messages(Host& host, std::string_view handler_name) {
  const std::string handler(handler_name);
  webkit_user_content_manager_register_script_message_handler_with_reply(host.content_manager.get(), handler.c_str(),
                                                                         nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(host.content_manager.get(), signal.c_str(), G_CALLBACK(on_message), &host);
  g_signal_connect(host.window.get(), "window-state-event", G_CALLBACK(on_window_state), &host);
  // Making a JavaScript context takes a millisecond or more: not before the window shows, nor
  // on the way to the first paint, but while the page's process starts and the window waits.
  g_signal_connect(host.window.get(), "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto& self = *static_cast<Host*>(data);
                     if (self.script_context || self.script_context_idle != 0) return FALSE;
                     self.script_context_idle = g_idle_add_full(G_PRIORITY_LOW, +[](gpointer later) -> gboolean {
                       auto& host = *static_cast<Host*>(later);
                       host.script_context_idle = 0;
                       host.make_script_context();
                       return G_SOURCE_REMOVE;
                     }, data, nullptr);
                     return FALSE;
                   }),
                   &host);
}

}  // namespace quillora::platform::gtk
