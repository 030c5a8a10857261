// The view shows the content origin and nothing else: a navigation elsewhere is refused, and
// a new window is never ours (a web address goes to the system's browser).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/addresses.hpp"
#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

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

}  // namespace

void keep_to_content(Host& host) {
  g_signal_connect(host.view.get(), "decide-policy", G_CALLBACK(on_decide_policy), &host);
}

}  // namespace quillora::platform::gtk
