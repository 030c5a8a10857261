// The baseline of the benchmarks: the plainest WebKitGTK window, maximized at 1920 x 1080
// with default settings. It loads the interface's start page from a string (start-up), or
// with --animate a page that moves a full-window picture with a CSS transform, no code of
// ours, for as long as it runs (frame rate). The page's scripts, pictures and font are read
// from the files next to it through a scheme that hands over the files as they are (the page
// names them from "/", so file: addresses would not find them). --policy sets the hardware
// acceleration policy; without it the engine's default holds. --print-default-policy names
// that default and exits.
// Usage: bare-webkit [--policy never|on-demand|always] (DIST_WEB_DIR | --animate)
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

// The key green with a 5 x 5 grid of dark squares per window height, three windows tall,
// moving up by one window height a second: every frame repaints the whole window, as
// endless scrolling does, with as little as possible to paint.
static const char animated_page[] =
    "<!doctype html><style>html,body{margin:0;overflow:hidden;background:#009933}"
    "#plate{position:absolute;left:0;top:0;width:100vw;height:300vh;will-change:transform;"
    "animation:move 2s linear infinite}"
    "#plate div{position:absolute;width:100px;height:100px;background:#111;transform:translate(-50%,-50%)}"
    "@keyframes move{from{transform:translateY(0)}to{transform:translateY(-200vh)}}</style>"
    "<div id=plate></div><script>"
    "const plate=document.getElementById('plate');"
    "for(let c=0;c<3;c++)for(const t of[10,30,50,70,90])for(const l of[10,30,50,70,90]){"
    "const m=document.createElement('div');m.style.top=(c*100+t)/3+'%';m.style.left=l+'%';plate.appendChild(m)}"
    "</script>";

static const char* policy_name(WebKitHardwareAccelerationPolicy policy) {
  switch (policy) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER: return "never";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND: return "on-demand";
    default: return "always";
  }
}

int main(int argc, char** argv) {
  const char* policy = NULL;
  int next = 1;
  if (argc > 2 && g_str_equal(argv[1], "--policy")) {
    policy = argv[2];
    next = 3;
  }
  if (next != argc - 1 || !gtk_init_check(&argc, &argv)) {
    g_printerr("usage: bare-webkit [--policy never|on-demand|always] (DIST_WEB_DIR | --animate) (with a display)\n");
    return 2;
  }
  const char* subject = argv[next];
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  if (g_str_equal(subject, "--print-default-policy")) {
    printf("%s\n", policy_name(webkit_settings_get_hardware_acceleration_policy(settings)));
    return 0;
  }
  if (policy != NULL) {
    const WebKitHardwareAccelerationPolicy policies[] = {WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS};
    gboolean known = FALSE;
    for (size_t i = 0; i < G_N_ELEMENTS(policies); ++i) {
      if (g_str_equal(policy, policy_name(policies[i]))) {
        webkit_settings_set_hardware_acceleration_policy(settings, policies[i]);
        known = TRUE;
      }
    }
    if (!known) {
      g_printerr("bare-webkit: unknown policy %s\n", policy);
      return 2;
    }
  }
  g_autofree char* html = NULL;
  if (g_str_equal(subject, "--animate")) {
    folder = g_strdup("/nonexistent");
    html = g_strdup(animated_page);
  } else {
    folder = g_canonicalize_filename(subject, NULL);
    g_autofree char* page_path = g_build_filename(folder, "index.html", NULL);
    g_autoptr(GError) error = NULL;
    if (!g_file_get_contents(page_path, &html, NULL, &error)) {
      g_printerr("bare-webkit: %s\n", error->message);
      return 1;
    }
  }

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve_file, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), "bare");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "bare://app/index.html");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
