// Start-up probe: runs a program and reports, in milliseconds from just before exec, when
// its window (found by title) is mapped, when the key green shows at the centre of its
// client area, and when a marker's dark pixel shows near 10 % / 10 % of it with the green. Then prints
// "map green paint pid" and leaves the program running.
// Usage: probe TITLE TIMEOUT_MS PROGRAM [ARGS...]
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int has_title(Display* d, Window w, const char* title) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = NULL;
  int same = 0;
  if (XGetWindowProperty(d, w, net_name, 0, 256, False, utf8, &type, &format, &count, &after, &value) == Success &&
      value != NULL) {
    same = strcmp((char*)value, title) == 0;
    XFree(value);
  }
  return same;
}

// The mapped, managed top-level window with this title, or None.
static Window find_window(Display* d, const char* title) {
  Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = NULL;
  Window found = None;
  if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                         &value) != Success || value == NULL) {
    return None;
  }
  Window* windows = (Window*)value;
  for (unsigned long i = 0; i < count && found == None; ++i) {
    XWindowAttributes a;
    if (has_title(d, windows[i], title) && XGetWindowAttributes(d, windows[i], &a) && a.map_state == IsViewable) {
      found = windows[i];
    }
  }
  XFree(value);
  return found;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: probe TITLE TIMEOUT_MS PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) return 2;
  XSetErrorHandler(ignore_errors);
  const char* title = argv[1];
  const double timeout = atof(argv[2]);
  Window root = DefaultRootWindow(d);

  const double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  double map = -1, green = -1, paint = -1;
  Window w = None;
  while (now_ms() - start < timeout && (map < 0 || green < 0 || paint < 0)) {
    if (w == None) {
      w = find_window(d, title);
      if (w != None) map = now_ms() - start;
    }
    if (w != None) {
      XWindowAttributes a;
      Window child;
      int x, y;
      if (XGetWindowAttributes(d, w, &a) && XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) {
        if (green < 0) {
          XImage* centre = XGetImage(d, root, x + a.width / 2, y + a.height / 2, 1, 1, AllPlanes, ZPixmap);
          if (centre != NULL) {
            if ((XGetPixel(centre, 0, 0) & 0xffffff) == 0x009933) green = now_ms() - start;
            XDestroyImage(centre);
          }
        }
        // A window just mapped may show black before anything is drawn: a marker counts
        // only over the green.
        if (paint < 0 && green >= 0) {
          const int r = 6;
          XImage* spot = XGetImage(d, root, x + a.width / 10 - r, y + a.height / 10 - r, 2 * r + 1, 2 * r + 1,
                                   AllPlanes, ZPixmap);
          if (spot != NULL) {
            for (int i = 0; i <= 2 * r && paint < 0; ++i) {
              for (int j = 0; j <= 2 * r && paint < 0; ++j) {
                unsigned long p = XGetPixel(spot, i, j);
                if (((p >> 16) & 0xff) < 80 && ((p >> 8) & 0xff) < 80 && (p & 0xff) < 80) paint = now_ms() - start;
              }
            }
            XDestroyImage(spot);
          }
        }
      }
    }
    usleep(2000);
  }
  printf("%.1f %.1f %.1f %d\n", map, green, paint, (int)pid);
  return 0;
}
