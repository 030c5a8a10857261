/*
 * Keeps recent death times in a sliding window; by default the third refuses a reload.
 */
#include "app/crash_limit.hpp"

namespace quillora::app {

bool CrashLimit::may_reload(Clock::time_point now) {
  recent_.push_back(now);
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  return static_cast<int>(recent_.size()) < deaths_;
}

}  // namespace quillora::app
