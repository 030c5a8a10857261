// What the window shows before the page: the program's icon, and the plate's background from
// the moment the window maps.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "app/values.hpp"
#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {

// Given once the window has mapped, not before: the window manager reads an icon it is given
// while it maps the window, and GTK draws the icon's pixmap while it realizes it, together a
// millisecond or two before the window shows.
void set_icon(GtkWidget* window, const WindowDescription& description) {
  const auto side = description.icon_size;
  if (side <= 0 || description.icon_rgba.size() != static_cast<std::size_t>(side) * side * 4) return;
  Bytes pixels(g_bytes_new_static(description.icon_rgba.data(), description.icon_rgba.size()));
  auto picture = adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, side, side, side * 4));
  // The handler owns the picture until the window goes.
  g_signal_connect_data(
      window, "map-event", G_CALLBACK(+[](GtkWidget* mapped, GdkEvent*, gpointer data) -> gboolean {
        gtk_window_set_icon(GTK_WINDOW(mapped), static_cast<GdkPixbuf*>(data));
        g_signal_handlers_disconnect_by_data(mapped, data);
        return FALSE;
      }),
      picture.release(), +[](gpointer data, GClosure*) { g_object_unref(data); }, G_CONNECT_DEFAULT);
}

// The plate's background, shown from the moment the window maps so no grey, white or other
// frame shows before the page paints.
void paint_background(GtkWidget* window, WebKitWebView* view, std::string_view colour) {
  const auto parsed = app::Colour::parse(colour);
  const auto* key = std::get_if<app::Colour>(&parsed);
  if (key == nullptr) return;
  const GdkRGBA background{key->red() / 255.0, key->green() / 255.0, key->blue() / 255.0, 1.0};
  const std::string text = key->text();
  auto css = adopt(gtk_css_provider_new());
  const std::string rule = "window { background-color: " + text + "; background-image: none; }";
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  webkit_web_view_set_background_color(view, &background);
}

}  // namespace quillora::platform::gtk
