// Frames that reach an X window: watches the window's damage (the XDamage extension) and
// prints one line per frame, "<ms> <rectangles>", with the CLOCK_MONOTONIC time in
// milliseconds at which the frame's first damage arrived. A frame is every damage that
// arrives within 3 ms of the one before: a painted frame lands as a burst of rectangles.
// Runs until its standard input closes.
// Usage: damage WINDOW_ID
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: damage WINDOW_ID\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) return 2;
  int event_base, error_base;
  if (!XDamageQueryExtension(d, &event_base, &error_base)) {
    fprintf(stderr, "damage: the X server has no DAMAGE extension\n");
    return 2;
  }
  Window w = (Window)strtoul(argv[1], NULL, 0);
  XDamageCreate(d, w, XDamageReportRawRectangles);
  XSync(d, False);

  struct pollfd watch[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  double frame_start = -1, last = -1;
  int rectangles = 0;
  for (;;) {
    // Close the frame once 3 ms have passed without more damage.
    int wait = frame_start < 0 ? -1 : (int)(last + 3 - now_ms()) + 1;
    if (XPending(d) == 0) {
      if (poll(watch, 2, wait < 0 && frame_start >= 0 ? 0 : wait) < 0) return 1;
      if (watch[1].revents) {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
      }
    }
    const double t = now_ms();
    if (frame_start >= 0 && t - last >= 3) {
      printf("%.3f %d\n", frame_start, rectangles);
      fflush(stdout);
      frame_start = -1;
      rectangles = 0;
    }
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != event_base + XDamageNotify) continue;
      last = now_ms();
      if (frame_start < 0) frame_start = last;
      ++rectangles;
    }
  }
  if (frame_start >= 0) printf("%.3f %d\n", frame_start, rectangles);
  return 0;
}
