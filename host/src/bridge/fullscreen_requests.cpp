#include "bridge/fullscreen_requests.hpp"

namespace quillora::bridge {

FullscreenRequests::Step FullscreenRequests::request(bool fullscreen) {
  if (reaching() == fullscreen) return target_ ? Step::wait : Step::answer_now;
  if (!target_) changes_asked_ = changes_reported_ = 0;
  // Asking for the confirmed state while another change is pending still needs a change of
  // its own: the window manager would otherwise carry out the pending one.
  ++changes_asked_;
  target_ = fullscreen;
  return Step::apply_and_wait;
}

bool FullscreenRequests::confirmed(bool fullscreen) {
  if (fullscreen != fullscreen_) ++changes_reported_;
  fullscreen_ = fullscreen;
  if (target_ && (*target_ != fullscreen || changes_reported_ < changes_asked_)) return false;
  target_.reset();
  return true;
}

void FullscreenRequests::give_up(bool fullscreen) {
  fullscreen_ = fullscreen;
  target_.reset();
}

}  // namespace quillora::bridge
