#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core.hpp"

namespace quillora::net {

// Listeners told the name of each joined device whose state changed (empty: the devices
// online or the join code changed), each for as long as its subscription lives.
class DeviceChanges {
 public:
  using Listener = std::function<void(const std::string& device)>;

  app::Subscription subscribe(Listener listener) {
    const int id = next_++;
    listeners_->emplace_back(id, std::move(listener));
    std::weak_ptr weak = listeners_;
    return app::Subscription([weak, id] {
      if (auto listeners = weak.lock()) std::erase_if(*listeners, [id](const auto& entry) { return entry.first == id; });
    });
  }

  void tell(const std::string& device) const {
    // A listener may subscribe or cancel while being told.
    const auto listeners = *listeners_;
    for (const auto& [id, listener] : listeners) listener(device);
  }

 private:
  std::shared_ptr<std::vector<std::pair<int, Listener>>> listeners_ = std::make_shared<std::vector<std::pair<int, Listener>>>();
  int next_ = 0;
};

}  // namespace quillora::net
