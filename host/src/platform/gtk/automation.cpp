// Test starts only (--automation): a WebDriver session may drive the one view, which the
// program names to it with its own name and version.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {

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

}  // namespace quillora::platform::gtk
