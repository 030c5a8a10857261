// Nothing is written outside the user-data folder: the engine's context menu keeps its
// entries but the ones that save to disk, and any download the engine starts anyway (a page
// link with a download attribute, say) is cancelled with one stderr line.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

// Long enough to tell what it was; a data address can be megabytes.
constexpr std::size_t kAddressShown = 120;

bool saves_to_disk(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return true;
    default:
      return false;
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (saves_to_disk(webkit_context_menu_item_get_stock_action(entry))) webkit_context_menu_remove(menu, entry);
  }
  g_list_free(items);
  return FALSE;  // show what is left
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* raw = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  std::string address = raw != nullptr ? raw : "";
  if (address.size() > kAddressShown) address = address.substr(0, kAddressShown) + "...";
  // Cancelled before it picks a destination, so not even an empty file is left.
  g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* self, gchar*, gpointer) -> gboolean {
                     webkit_download_cancel(self);
                     return TRUE;
                   }),
                   nullptr);
  webkit_download_cancel(download);
  print_line("Download cancelled (the program saves no files): " + address);
}

}  // namespace

void refuse_downloads(Host& host) {
  g_signal_connect(host.view.get(), "context-menu", G_CALLBACK(on_context_menu), &host);
  g_signal_connect(host.context.get(), "download-started", G_CALLBACK(on_download_started), &host);
}

}  // namespace quillora::platform::gtk
