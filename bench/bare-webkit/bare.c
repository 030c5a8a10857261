// The baseline of the start-up benchmark: the plainest WebKitGTK window, maximized at
// 1920 x 1080 with default settings, loading the interface's start page from a string.
// The page's scripts, pictures and font are read from the files next to it through a
// scheme that hands over the files as they are (the page names them from "/", so file:
// addresses would not find them).
// Usage: bare-webkit DIST_WEB_DIR
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static char* folder;

static void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  g_autofree char* path = g_build_filename(folder, webkit_uri_scheme_request_get_path(request), NULL);
  g_autoptr(GFile) file = g_file_new_for_path(path);
  g_autoptr(GError) error = NULL;
  g_autoptr(GFileInputStream) stream = g_file_read(file, NULL, &error);
  if (stream == NULL) {
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autofree char* guessed = g_content_type_guess(path, NULL, 0, NULL);
  g_autofree char* type = g_content_type_get_mime_type(guessed);
  webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, type);
}

int main(int argc, char** argv) {
  if (argc != 2 || !gtk_init_check(&argc, &argv)) {
    g_printerr("usage: bare-webkit DIST_WEB_DIR (with a display)\n");
    return 2;
  }
  folder = g_canonicalize_filename(argv[1], NULL);
  g_autofree char* page_path = g_build_filename(folder, "index.html", NULL);
  g_autofree char* html = NULL;
  g_autoptr(GError) error = NULL;
  if (!g_file_get_contents(page_path, &html, NULL, &error)) {
    g_printerr("bare-webkit: %s\n", error->message);
    return 1;
  }

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve_file, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), "bare");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
  GtkWidget* view = webkit_web_view_new();
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "bare://app/index.html");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
