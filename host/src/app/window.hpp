#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

// What the application core and the page's bridge ask of the window they run in: the narrow
// interface that the platform layer implements (and fake ones in the tests).
namespace quillora::app {

// A task waiting on the event loop; it no longer runs once this goes.
class Timer {
 public:
  virtual ~Timer() = default;
};

class Window {
 public:
  virtual ~Window() = default;

  // Loads the page, or loads it again, giving it `start_record` (a JSON object) before any
  // of its scripts runs.
  virtual void load_page(std::string_view start_record) = 0;
  // Hands one message (a JSON object, see Core) to the page that is loaded now.
  virtual void send_to_page(std::string_view message) = 0;
  // Keeps the display from blanking, dimming or locking, or lets it again.
  virtual void hold_display(bool awake) = 0;
  // The page keeps dying: it is not loaded again, and the window says so instead.
  virtual void give_up_on_page() = 0;
  // Asks the window manager for fullscreen on the monitor that shows the window, or out of
  // it; the window reports when it has got there.
  virtual void set_fullscreen(bool on) = 0;
  // Whether the window is fullscreen now, as the windowing system says.
  virtual bool is_fullscreen() const = 0;
  // Runs `task` once, `delay` from now, on the event loop.
  [[nodiscard]] virtual std::unique_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

}  // namespace quillora::app
