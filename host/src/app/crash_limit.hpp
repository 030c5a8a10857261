#pragma once

#include <chrono>
#include <deque>

// When to stop reloading a page whose process keeps dying: a page that cannot stay up would
// otherwise reload in a tight loop, flashing and filling the log.
namespace quillora::app {

class CrashLimit {
 public:
  using Clock = std::chrono::steady_clock;

  explicit CrashLimit(int deaths = 3, Clock::duration window = std::chrono::minutes(1))
      : deaths_(deaths), window_(window) {}

  // Records one death at `now`. True while the page may be reloaded; false once `deaths`
  // deaths fall within `window` of each other.
  bool may_reload(Clock::time_point now);

 private:
  int deaths_;
  Clock::duration window_;
  std::deque<Clock::time_point> recent_;
};

}  // namespace quillora::app
