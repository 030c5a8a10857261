#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core.hpp"
#include "app/window.hpp"
#include "bridge/bridge.hpp"
#include "bridge/drop_log.hpp"
#include "bridge/fullscreen_requests.hpp"
#include "platform/web_window.hpp"
#include "scroll/field_scroll.hpp"

// What the host does with the page's bridge messages, without any GTK: each is checked
// (decide()), its reports go to the core and to the collaborators it was made with, and a
// fullscreen change goes to the window, answered once the window has got there. The window
// layer hands each message in with its reply, and tells when the window changes fullscreen.
namespace quillora::bridge {

// One request's promise in the page, as the window layer holds it.
using Reply = platform::Reply;

class Dispatcher {
 public:
  // Where the page's reports go beside the core, and who answers its requests. Each may be
  // absent: a report without one is answered all the same, a request without one refused.
  struct Collaborators {
    // What the page drew (read once by decide(), see record/drawn.hpp), and its still (a PNG
    // as base64, or none any more): for the shot log, a plate drawn for a file, GET /drawn.
    std::function<void(const record::Drawn& drawn)> drawn = {};
    std::function<void(const std::optional<std::string>& png_base64)> still = {};
    // The page's marker field at rest, and its lock: for the native scroll.
    std::function<void(const std::optional<scroll::Field>&)> field = {};
    std::function<void(bool locked)> locked = {};
    // Where the sheet's "Save PNG" writes.
    std::optional<std::string> pictures_folder = {};
    // Set control: started or stopped when `on` is given; gives its status as a JSON text.
    std::function<std::string(std::optional<bool> on)> control = {};
    // Joined devices: a new join code, or a device forgotten (none: no device of that name);
    // each gives set control's status as a JSON text.
    std::function<std::optional<std::string>()> new_join_code = {};
    std::function<std::optional<std::string>(std::string_view name)> remove_device = {};
  };

  // Reports and commands go to `core`, the fullscreen changes and timers to `window`;
  // `print` writes one stderr line.
  Dispatcher(app::Window& window, app::Core& core, std::string token, Collaborators collaborators,
             std::function<void(std::string_view)> print,
             std::function<DropLog::Clock::time_point()> now = &DropLog::Clock::now);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // One message: its text, or nothing when it was no string. `from_content` is false while
  // the view shows a page outside the content origin: then nothing is answered.
  void receive(std::optional<std::string_view> message, bool from_content, std::unique_ptr<Reply> reply);
  // A request already checked (decide_operation()), as a joined device's come.
  void carry_out(const Decision& decision, std::unique_ptr<Reply> reply);
  // The window has become fullscreen, or has left it.
  void window_fullscreen(bool fullscreen);

  const std::string& token() const { return token_; }

  // Dropped requests whose replies are held back unanswered; beyond that the oldest is let go.
  static constexpr std::size_t kHeldDropsMax = 64;
  // Longest wait for the window manager to apply a fullscreen change before answering anyway
  // (without a window manager the change never comes).
  static constexpr std::chrono::milliseconds kFullscreenWait{1000};

 private:
  void drop(std::string_view diagnostic, std::unique_ptr<Reply> reply);
  void set_fullscreen(bool on, std::unique_ptr<Reply> reply);
  void settle_fullscreen();

  app::Window& window_;
  app::Core& core_;
  std::string token_;
  Collaborators with_;
  std::function<void(std::string_view)> print_;
  std::function<DropLog::Clock::time_point()> now_;
  FullscreenRequests fullscreen_;
  std::vector<std::unique_ptr<Reply>> awaiting_fullscreen_;
  std::unique_ptr<app::Timer> fullscreen_wait_;
  // Requests without the right token are never answered; holding the reply keeps the engine
  // from answering them with undefined. Only the newest few are held (a looping sender must
  // not grow memory), and their stderr lines are rate-limited.
  std::deque<std::unique_ptr<Reply>> dropped_;
  DropLog drop_log_;
  std::unique_ptr<app::Timer> drop_log_flush_;
};

}  // namespace quillora::bridge
