#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "app/window.hpp"

// What the tests of the core's neighbours share: a window that does nothing, and a way to
// wait on the main loop for what they check.
namespace quillora::test_support {

// Takes every request of the core and does nothing; its timers never run.
class QuietWindow : public app::Window {
 public:
  void load_page(std::string_view) override {}
  void send_to_page(std::string_view) override {}
  void hold_display(bool) override {}
  void give_up_on_page() override {}
  void set_fullscreen(bool) override {}
  bool is_fullscreen() const override { return false; }
  std::unique_ptr<app::Timer> after(std::chrono::milliseconds, std::function<void()>) override {
    return std::make_unique<app::Timer>();
  }
};

// Runs the main loop until `done` holds; false after a generous time, so that a slow
// machine only slows the test.
inline bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

}  // namespace quillora::test_support
