#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core.hpp"

namespace quillora::net {

// A plate this station drives, by its name: a joined device's online.
struct NamedCore {
  std::string name;
  app::Core* core;
};

// The devices online now, for the servers that route to them by name.
using DeviceCores = std::function<std::vector<NamedCore>()>;

}  // namespace quillora::net
