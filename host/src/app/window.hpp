#pragma once

#include <string_view>

// What the application core asks of the window it runs in: the narrow interface that the
// platform layer implements (and a fake one in the core's tests).
namespace quillora::app {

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
};

}  // namespace quillora::app
