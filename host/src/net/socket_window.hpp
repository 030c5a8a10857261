#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/window.hpp"

// The window a joined device's core drives: its page is at the other end of the device's
// socket, so loading it and handing it messages are messages of the protocol, and the
// browser's fullscreen is the page's own (it needs the user's tap).
namespace quillora::net {

class SocketWindow final : public app::Window {
 public:
  // `send` puts one text message on the socket.
  explicit SocketWindow(std::function<void(std::string)> send) : send_(std::move(send)) {}

  // {"type": "load", "plate": {...}, "locked": b, "fullscreen": b} from the core's start record.
  void load_page(std::string_view start_record) override;
  // {"type": "message", "message": <the core's message>}.
  void send_to_page(std::string_view message) override;
  // The page keeps its own screen awake while it shows the plate.
  void hold_display(bool) override {}
  // A device's page never dies in the core's sense: its socket closes and the device goes.
  void give_up_on_page() override {}
  // The page asked with setFullscreen, and goes fullscreen itself at the next tap.
  void set_fullscreen(bool) override {}
  bool is_fullscreen() const override { return fullscreen_; }
  std::unique_ptr<app::Timer> after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // The page already shows the plate its core starts with: the core's first load is not sent.
  void skip_next_load() { skip_load_ = true; }
  // What the page last reported of the browser's fullscreen.
  void page_fullscreen(bool on) { fullscreen_ = on; }

 private:
  std::function<void(std::string)> send_;
  bool fullscreen_ = false;
  bool skip_load_ = false;
};

}  // namespace quillora::net
