// Files dragged onto the window are taken by the window, never by the page: the page hears
// of them as DOM events (quillora:drag-over, -leave, -drop with the files' paths).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {

// Moves drag handling from the web view to the window and turns a drag into page events. Motion
// posts one drag-over per entry, a leave is posted from an idle callback, and a drop asks for the
// data, whose arrival posts the paths and ends the drag. The handlers share drag_inside and
// leave_report, and hold the host as a raw pointer, so it must outlive them.
void take_file_drops(Host& host) {
  gtk_drag_dest_unset(GTK_WIDGET(host.view.get()));
  // With no defaults set, GTK neither answers motion nor fetches or finishes a drop, so the
  // handlers below must do each of these.
  gtk_drag_dest_set(host.window.get(), GtkDestDefaults(0), nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(host.window.get());

  g_signal_connect(host.window.get(), "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer data) -> gboolean {
                     auto& self = *static_cast<Host*>(data);
                     gdk_drag_status(drag, GDK_ACTION_COPY, time);
                     // Motion arrives for every pointer move; the flag keeps the page to one event
                     // until a leave or drop clears it.
                     if (!self.drag_inside) {
                       self.drag_inside = true;
                       self.post_event("quillora:drag-over", "{}");
                     }
                     return TRUE;
                   }),
                   &host);
  // GTK also sends drag-leave right before drag-drop: the leave is reported only when no
  // drop follows in the same turn of the event loop, so a drop is never announced as a leave.
  g_signal_connect(host.window.get(), "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
                     auto& self = *static_cast<Host*>(data);
                     self.drag_inside = false;
                     if (self.leave_report != 0) return;
                     self.leave_report = g_idle_add(+[](gpointer data) -> gboolean {
                       auto& later = *static_cast<Host*>(data);
                       // Cleared because the source ends with this call; a later drop would
                       // otherwise remove an id that is no longer valid.
                       later.leave_report = 0;
                       later.post_event("quillora:drag-leave", "{}");
                       return G_SOURCE_REMOVE;
                     }, &self);
                   }),
                   &host);
  g_signal_connect(host.window.get(), "drag-drop",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* drag, gint, gint, guint time, gpointer data) -> gboolean {
                     auto& self = *static_cast<Host*>(data);
                     // The leave that came just before this drop is still waiting in the idle
                     // queue, so it is withdrawn here.
                     if (self.leave_report != 0) {
                       g_source_remove(self.leave_report);
                       self.leave_report = 0;
                     }
                     GdkAtom target = gtk_drag_dest_find_target(widget, drag, nullptr);
                     if (target == GDK_NONE) {
                       gtk_drag_finish(drag, FALSE, FALSE, time);
                     } else {
                       // The answer comes through drag-data-received, which also finishes the
                       // drag.
                       gtk_drag_get_data(widget, drag, target, time);
                     }
                     return TRUE;
                   }),
                   &host);
  g_signal_connect(host.window.get(), "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* selection, guint,
                                  guint time, gpointer data) {
                     auto& self = *static_cast<Host*>(data);
                     nlohmann::json paths = nlohmann::json::array();
                     gchar** uris = gtk_selection_data_get_uris(selection);
                     for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
                       String path(g_filename_from_uri(*uri, nullptr, nullptr));
                       if (path) paths.push_back(path.get());
                     }
                     g_strfreev(uris);
                     gtk_drag_finish(drag, TRUE, FALSE, time);
                     self.drag_inside = false;
                     // File names may hold bytes that are not UTF-8, on which a default dump
                     // throws; replace substitutes them instead.
                     self.post_event("quillora:drag-drop", nlohmann::json{{"paths", paths}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
                   }),
                   &host);
}

}  // namespace quillora::platform::gtk
