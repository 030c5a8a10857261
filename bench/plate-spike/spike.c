// Spike of a native scrolling plate: can the host move a full-window plate at the
// display's rate where WebKit cannot, and hand over to and from the web view pixel for
// pixel? A WebKit view (acceleration "never") shows an endless-scroll page like the
// interface's: nine copies, one window apart, of a 5 x 5 grid of icon-font markers. The
// plate is one window-sized tile taken from the view's own snapshot, so it is the engine's
// picture by construction; a drawing area over the view paints it twice per frame at the
// scroll offset, which advances on every frame clock tick. Prints, one per line:
//   window XID                      (mapped and loaded)
//   handover-in DIFFERING TOTAL     (view -> plate, at the view's offset)
//   animating                       (the plate moves for SECONDS from now)
//   cpu MS                          (the spike's processor time while the plate moved)
//   handover-out OFFSET DIFFERING TOTAL   (plate -> view scrolled to the plate's offset)
// With "alone", the view is taken out of the window's drawing while the plate moves, so a
// frame costs the plate alone; otherwise GTK draws the covered view under it every frame.
// Usage: plate-spike DIST_WEB_DIR SECONDS [alone]
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <webkit2/webkit2.h>

// The icon font's name carries its content hash, so the page is completed with the file the
// build wrote (found under assets/lib/icon-font/).
static const char page_format[] =
    "<!doctype html><style>"
    "@font-face{font-family:Ionicons;src:url(/assets/lib/icon-font/%s)}"
    "html,body{margin:0;height:100%%;overflow:hidden;background:#009933}"
    "#s{position:absolute;inset:0;overflow-y:scroll;scrollbar-width:none}"
    ".c{position:relative;height:100vh}"
    ".m{position:absolute;font:100px/1 Ionicons;color:#000;transform:translate(-50%%,-50%%)}"
    "</style><div id=s></div><script>"
    "const s=document.getElementById('s');"
    "for(let c=0;c<9;c++){const d=document.createElement('div');d.className='c';"
    "for(const t of[10,30,50,70,90])for(const l of[10,30,50,70,90]){const m=document.createElement('div');"
    "m.className='m';m.style.top=t+'%%';m.style.left=l+'%%';m.textContent='\\uea04';d.appendChild(m)}"
    "s.appendChild(d)}"
    "document.fonts.load('100px Ionicons').then(()=>{s.scrollTop=4*innerHeight;"
    "requestAnimationFrame(()=>requestAnimationFrame(()=>document.title='ready'))});"
    "</script>";

static char* folder;
static GtkWidget *window, *view, *plate;
static cairo_surface_t* tile;
static int tile_height;
static int offset;
static gint64 animation_start;
static double seconds;
static gboolean alone;
static double cpu_start;

static double cpu_ms(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}
static GdkPixbuf* before;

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
  webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, "font/ttf");
}

// What the window shows now, read back from the X server.
static GdkPixbuf* grab(void) {
  GtkAllocation a;
  gtk_widget_get_allocation(view, &a);
  return gdk_pixbuf_get_from_window(gtk_widget_get_window(window), a.x, a.y, a.width, a.height);
}

static int differing(GdkPixbuf* one, GdkPixbuf* other) {
  const int w = gdk_pixbuf_get_width(one), h = gdk_pixbuf_get_height(one);
  const int n = gdk_pixbuf_get_n_channels(one), stride = gdk_pixbuf_get_rowstride(one);
  const guchar *p = gdk_pixbuf_get_pixels(one), *q = gdk_pixbuf_get_pixels(other);
  int count = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar *a = p + y * stride + x * n, *b = q + y * stride + x * n;
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++count;
    }
  }
  return count;
}

static void report(const char* what, GdkPixbuf* one, GdkPixbuf* other) {
  printf("%s %d %d\n", what, differing(one, other), gdk_pixbuf_get_width(one) * gdk_pixbuf_get_height(one));
  fflush(stdout);
}

// The tile twice: the rows from `offset` down, then the rows above it below them.
static gboolean draw_plate(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  (void)data;
  const int y = offset % tile_height;
  cairo_set_source_surface(cr, tile, 0, -y);
  cairo_paint(cr);
  cairo_set_source_surface(cr, tile, 0, tile_height - y);
  cairo_paint(cr);
  return TRUE;
}

static gboolean show_view(gpointer data) {
  (void)data;
  GdkPixbuf* plate_picture = grab();
  gtk_widget_hide(plate);
  while (gtk_events_pending()) gtk_main_iteration();
  g_usleep(800000);
  while (gtk_events_pending()) gtk_main_iteration();
  g_autoptr(GdkPixbuf) view_picture = grab();
  char label[64];
  g_snprintf(label, sizeof label, "handover-out %d", offset);
  report(label, plate_picture, view_picture);
  g_object_unref(plate_picture);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static gboolean tick(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
  (void)data;
  const gint64 now = gdk_frame_clock_get_frame_time(clock);
  if (animation_start == 0) animation_start = now;
  const double elapsed = (now - animation_start) / 1e6;
  if (elapsed > seconds) {
    printf("cpu %.0f\n", cpu_ms() - cpu_start);
    fflush(stdout);
    // Stop on this offset and scroll the view to it underneath the plate.
    gtk_widget_set_child_visible(view, TRUE);
    g_autofree char* script = g_strdup_printf("s.scrollTop=4*innerHeight+%d", offset % tile_height);
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script, -1, NULL, NULL, NULL, NULL, NULL);
    g_timeout_add(800, show_view, NULL);
    return G_SOURCE_REMOVE;
  }
  offset = (int)(elapsed * tile_height / 2);  // half a window a second, whole pixels
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

static gboolean start_moving(gpointer data) {
  (void)data;
  g_autoptr(GdkPixbuf) shown = grab();
  report("handover-in", before, shown);
  printf("animating\n");
  fflush(stdout);
  if (alone) gtk_widget_set_child_visible(view, FALSE);
  cpu_start = cpu_ms();
  gtk_widget_add_tick_callback(plate, tick, NULL, NULL);
  return G_SOURCE_REMOVE;
}

static void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  (void)data;
  g_autoptr(GError) error = NULL;
  cairo_surface_t* snapshot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (snapshot == NULL) {
    g_printerr("plate-spike: %s\n", error->message);
    gtk_main_quit();
    return;
  }
  // Kept on the X server, so each frame is a copy there.
  const int width = cairo_image_surface_get_width(snapshot);
  tile_height = cairo_image_surface_get_height(snapshot);
  tile = gdk_window_create_similar_surface(gtk_widget_get_window(window), CAIRO_CONTENT_COLOR, width, tile_height);
  cairo_t* cr = cairo_create(tile);
  cairo_set_source_surface(cr, snapshot, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(snapshot);
  before = grab();
  gtk_widget_show(plate);
  g_timeout_add(800, start_moving, NULL);
}

static void on_title(GObject* object, GParamSpec* spec, gpointer data) {
  (void)spec;
  (void)data;
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
  if (title == NULL || !g_str_equal(title, "ready") || tile != NULL) return;
  printf("window %lu\n", (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(window)));
  fflush(stdout);
  webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(object), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               NULL, on_snapshot, NULL);
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || !gtk_init_check(&argc, &argv)) {
    g_printerr("usage: plate-spike DIST_WEB_DIR SECONDS [alone] (with a display)\n");
    return 2;
  }
  folder = g_canonicalize_filename(argv[1], NULL);
  seconds = g_ascii_strtod(argv[2], NULL);
  alone = argc == 4 && g_str_equal(argv[3], "alone");
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", serve_file, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "plate-spike");
  gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
  GtkWidget* overlay = gtk_overlay_new();
  view = webkit_web_view_new_with_settings(settings);
  plate = gtk_drawing_area_new();
  g_signal_connect(plate, "draw", G_CALLBACK(draw_plate), NULL);
  gtk_container_add(GTK_CONTAINER(overlay), view);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), plate);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_autofree char* fonts = g_build_filename(folder, "assets", "lib", "icon-font", NULL);
  g_autoptr(GDir) dir = g_dir_open(fonts, 0, NULL);
  const char* font = NULL;
  while (dir != NULL && (font = g_dir_read_name(dir)) != NULL && !g_str_has_suffix(font, ".ttf")) {
  }
  if (font == NULL) {
    g_printerr("plate-spike: no icon font under %s\n", fonts);
    return 1;
  }
  g_autofree char* page = g_strdup_printf(page_format, font);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "bare://app/index.html");
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_widget_hide(plate);
  gtk_main();
  return 0;
}
