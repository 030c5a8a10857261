#include "net/glib_timer.hpp"

#include <glib.h>

#include <algorithm>

namespace quillora::net {
namespace {

class GlibTimer final : public app::Timer {
 public:
  GlibTimer(std::chrono::milliseconds delay, std::function<void()> task) : task_(std::move(task)) {
    source_ = g_timeout_add(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0)), fire, this);
  }
  ~GlibTimer() override {
    if (source_ != 0) g_source_remove(source_);
  }

 private:
  static gboolean fire(gpointer self) {
    auto& timer = *static_cast<GlibTimer*>(self);
    timer.source_ = 0;
    // The task may drop this timer: it runs from a copy.
    const auto task = timer.task_;
    task();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> task_;
  guint source_ = 0;
};

}  // namespace

std::unique_ptr<app::Timer> glib_after(std::chrono::milliseconds delay, std::function<void()> task) {
  return std::make_unique<GlibTimer>(delay, std::move(task));
}

}  // namespace quillora::net
