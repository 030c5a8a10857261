#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core.hpp"
#include "app/window.hpp"
#include "bridge/bridge.hpp"
#include "bridge/drop_log.hpp"
#include "bridge/fullscreen_requests.hpp"
#include "scroll/field_scroll.hpp"
#include "record/plate_export.hpp"
#include "record/shot_log.hpp"

// What the host does with the page's bridge messages, without any GTK: each is checked
// (decide()), its reports go to the core, the shot log and the native scrolling picture, and a
// fullscreen change goes to the window, answered once the window has got there. The window
// layer hands each message in with its reply, and tells when the window changes fullscreen.
namespace quillora::bridge {

// One request's promise in the page, as the window layer holds it. A reply let go without
// an answer is never answered.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve_null() = 0;
  virtual void resolve(bool value) = 0;
  // Resolves with the value of a JSON text.
  virtual void resolve_json(std::string_view json) = 0;
  virtual void reject(std::string_view message) = 0;
};

class Dispatcher {
 public:
  // `print` writes one stderr line.
  Dispatcher(app::Window& window, std::string token, std::function<void(std::string_view)> print,
             std::function<DropLog::Clock::time_point()> now = &DropLog::Clock::now);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Where the reports go, each while set.
  app::Core* core = nullptr;
  record::ShotLog* shot_log = nullptr;
  record::PlateCapture* capture = nullptr;  // the plate drawn for a file
  std::function<void(const record::Drawn& drawn)> on_drawn;
  std::function<void(const std::optional<scroll::Field>&)> on_field;
  std::function<void(bool locked)> on_locked;
  // Where the sheet's "Save PNG" writes; empty: saving is refused.
  std::string pictures_folder;
  // Set control: started or stopped when `on` is given; gives its status as a JSON text.
  std::function<std::string(std::optional<bool> on)> on_control;

  // One message: its text, or nothing when it was no string. `from_content` is false while
  // the view shows a page outside the content origin: then nothing is answered.
  void receive(std::optional<std::string_view> message, bool from_content, std::unique_ptr<Reply> reply);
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
  std::string token_;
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
