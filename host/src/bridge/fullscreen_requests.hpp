#pragma once

#include <cstddef>
#include <optional>

// The bookkeeping behind setFullscreen, without any GTK. The window manager applies a change
// some time after it is asked, so a request is compared with the state the window will
// reach (the change still pending, if any), never only with the state last confirmed: Escape
// then Control within the window manager's delay must end fullscreen. The window reports each
// change it goes through (on, off, on is reported as on, off, on, unless reports merge), so
// requests are answered once it has reported as many changes as it was asked for: an early
// "on" would otherwise answer them, and the window would still go off and on after it.
namespace quillora::bridge {

class FullscreenRequests {
 public:
  enum class Step {
    answer_now,         // the window is, and stays, in that state
    wait,               // that state is already on its way: answer when it is reached
    apply_and_wait,     // ask the window for the change, answer when it is reached
  };

  // Takes one setFullscreen request.
  Step request(bool fullscreen);

  // The window reports its state. True when every waiting request may be answered now.
  // When reports merge, the wait ends with give_up.
  bool confirmed(bool fullscreen);

  // Stop waiting (the window manager never confirmed): the window's own state holds.
  void give_up(bool fullscreen);

  // What the window is, or is about to be once the pending change lands.
  bool reaching() const { return target_.value_or(fullscreen_); }
  bool pending() const { return target_.has_value(); }
  // What the window last reported.
  bool is_fullscreen() const { return fullscreen_; }

 private:
  bool fullscreen_ = false;
  std::optional<bool> target_;
  // Changes asked of the window, and changes it reported, since it last had none pending.
  int changes_asked_ = 0;
  int changes_reported_ = 0;
};

}  // namespace quillora::bridge
