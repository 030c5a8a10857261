#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/page_loads.hpp"
#include "app/window.hpp"
#include "platform/web_window.hpp"

// The window as the application core drives it, over the window layer's narrow interface:
// the page loaded with its start record and the bridge before any script of its own, the
// core's messages handed to it as DOM events, and the window's own message once the page
// keeps dying. When the page's web process dies the core decides: a reload as the screen
// was (that record serves the one reload only), or giving up.
namespace quillora::program {

class PageWindow final : public app::Window {
 public:
  // `address` is the page of the content `origin` loaded at start and after a death;
  // `bridge_script` gives it the bridge; `key_colour` is the window's background, which the
  // message when the page is given up on must read on; `name` is the program's.
  PageWindow(platform::WebWindow& window, std::string origin, std::string address, std::string bridge_script,
             std::string key_colour, std::string name);

  // The first record is this start's own, for every load but a reload after a death.
  void load_page(std::string_view start_record) override;
  void send_to_page(std::string_view message) override;
  void hold_display(bool awake) override;
  // Leaves fullscreen and shows a native message that Escape or a click closes.
  void give_up_on_page() override;
  void set_fullscreen(bool on) override;
  bool is_fullscreen() const override;
  std::unique_ptr<app::Timer> after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // A load of the view has finished: later loads may get another start record.
  void load_finished();

 private:
  // Gives the page `record` (a JSON object) as `__QUILLORA_START__` from its next load on.
  void set_start_record(std::string_view record);

  platform::WebWindow& window_;
  std::string origin_;
  std::string bridge_script_;
  std::string key_colour_;
  std::string name_;
  app::PageLoads loads_;
};

}  // namespace quillora::program
