// Tells the host's events when the page's web process dies (a crash, the memory limit, or
// killed) and when a load starts or finishes.
#include <webkit2/webkit2.h>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

const char* describe(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated";
  }
  return "ended";
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (host.events.page_died) host.events.page_died(describe(reason));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& host = *static_cast<Host*>(data);
  if (event == WEBKIT_LOAD_STARTED && host.events.load_started) host.events.load_started();
  if (event == WEBKIT_LOAD_FINISHED && host.events.load_finished) host.events.load_finished();
}

}  // namespace

void watch_page(Host& host) {
  g_signal_connect(host.view.get(), "web-process-terminated", G_CALLBACK(on_terminated), &host);
  g_signal_connect(host.view.get(), "load-changed", G_CALLBACK(on_load_changed), &host);
}

}  // namespace quillora::platform::gtk
