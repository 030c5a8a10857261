#include "platform/loop_timer.hpp"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace quillora::platform {
namespace {

class LoopTimer final : public app::Timer {
 public:
  LoopTimer(std::chrono::milliseconds delay, std::function<void()> task) : task_(std::move(task)) {
    id_ = g_timeout_add(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)), &LoopTimer::fire, this);
  }
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;
  ~LoopTimer() override {
    if (id_ != 0) g_source_remove(id_);
  }

 private:
  static gboolean fire(gpointer data) {
    auto& self = *static_cast<LoopTimer*>(data);
    self.id_ = 0;
    // The task may drop this timer: it runs from a copy moved out first.
    auto task = std::move(self.task_);
    task();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> task_;
  guint id_ = 0;
};

}  // namespace

std::unique_ptr<app::Timer> loop_after(std::chrono::milliseconds delay, std::function<void()> task) {
  return std::make_unique<LoopTimer>(delay, std::move(task));
}

}  // namespace quillora::platform
