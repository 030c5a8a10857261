#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/window.hpp"

// app::Timer on the GLib main loop, for the parts of set control that run without a window.
namespace quillora::net {

[[nodiscard]] std::unique_ptr<app::Timer> glib_after(std::chrono::milliseconds delay, std::function<void()> task);

}  // namespace quillora::net
