#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/window.hpp"

// app::Timer as a one-off GLib timeout on the main loop: the window's timers, and those of set
// control's parts that run without a window (a joined device's core).
namespace quillora::platform {

[[nodiscard]] std::unique_ptr<app::Timer> loop_after(std::chrono::milliseconds delay, std::function<void()> task);

}  // namespace quillora::platform
