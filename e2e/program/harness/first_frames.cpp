// Watches what a program's window shows from the moment it appears: waits for a viewable
// top-level window of the given WM_CLASS class, then samples its client area on a grid about
// every millisecond and prints one line whenever the samples change:
//   <ms since the window was found> <#rrggbb> <#rrggbb> ...   (the grid row by row)
// The first line is "found <window id>". Runs until standard input closes or TIMEOUT_MS pass.
// Usage: first-frames CLASS COLUMNS ROWS TIMEOUT_MS
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool has_class(Display* display, Window window, std::string_view wanted) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  const bool same = hint.res_class != nullptr && wanted == hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return same;
}

// A viewable window of that class, larger than an icon, under `parent` (the window manager
// puts each client inside a frame of its own, so two levels are searched).
Window find_window(Display* display, Window parent, std::string_view wanted, int depth) {
  Window root_return = 0;
  Window parent_return = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, parent, &root_return, &parent_return, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
    if (attributes.map_state == IsViewable && attributes.width > 100 && has_class(display, children[i], wanted)) {
      found = children[i];
    } else if (depth > 0) {
      found = find_window(display, children[i], wanted, depth - 1);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool input_closed() {
  pollfd watch{STDIN_FILENO, POLLIN, 0};
  if (poll(&watch, 1, 0) <= 0) return false;
  char buffer[64];
  return read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
}

// One line of samples, or an empty text when the window is gone or not readable.
std::string sample(Display* display, Window window, int columns, int rows) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return {};
  std::string line;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int x = static_cast<int>((column + 0.5) * attributes.width / columns);
      const int y = static_cast<int>((row + 0.5) * attributes.height / rows);
      XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
      if (image == nullptr) return {};
      const unsigned long pixel = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      char colour[9];
      std::snprintf(colour, sizeof colour, " #%06lx", pixel & 0xffffff);
      line += colour;
    }
  }
  return line;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: first-frames CLASS COLUMNS ROWS TIMEOUT_MS\n");
    return 2;
  }
  const std::string_view wanted = argv[1];
  const int columns = std::atoi(argv[2]);
  const int rows = std::atoi(argv[3]);
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::atoi(argv[4]));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  // Windows come and go while the tree is read: a vanished one is simply skipped.
  XSetErrorHandler(ignore_errors);

  Window window = 0;
  while (window == 0) {
    if (Clock::now() > deadline || input_closed()) return 1;
    window = find_window(display, DefaultRootWindow(display), wanted, 2);
    if (window == 0) usleep(1000);
  }
  const auto found = Clock::now();
  std::printf("found 0x%lx\n", window);
  std::fflush(stdout);

  std::string last;
  while (Clock::now() < deadline && !input_closed()) {
    const std::string line = sample(display, window, columns, rows);
    if (!line.empty() && line != last) {
      const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - found).count();
      std::printf("%.1f%s\n", ms, line.c_str());
      std::fflush(stdout);
      last = line;
    }
    usleep(1000);
  }
  XCloseDisplay(display);
  return 0;
}
