// The window's timers: one-off GLib timeouts on the event loop.
#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

// The task is moved out before it runs: it may drop this timer.
class LoopTimer final : public app::Timer {
 public:
  LoopTimer(std::chrono::milliseconds delay, std::function<void()> task)
      : task_(std::move(task)), id_(g_timeout_add(static_cast<guint>(delay.count()), &LoopTimer::fire, this)) {}
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;
  ~LoopTimer() override {
    if (id_ != 0) g_source_remove(id_);
  }

 private:
  static gboolean fire(gpointer data) {
    auto& self = *static_cast<LoopTimer*>(data);
    self.id_ = 0;
    auto task = std::move(self.task_);
    task();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> task_;
  guint id_;
};

}  // namespace

std::unique_ptr<app::Timer> Host::after(std::chrono::milliseconds delay, std::function<void()> task) {
  return std::make_unique<LoopTimer>(delay, std::move(task));
}

}  // namespace quillora::platform::gtk
