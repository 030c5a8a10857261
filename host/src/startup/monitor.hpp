#pragma once

#include <string>

// One monitor as the display reports it (no GTK): what the window layer lists, and what
// the choice of monitor and the belief in its size are made from.
namespace quillora::startup {

struct Monitor {
  std::string name;  // the model, or the connector ("DP-1") where the display gives no model
  std::string manufacturer = {};  // empty where the display gives none
  int x = 0;         // logical pixels, in the display's coordinates
  int y = 0;
  int width = 0;
  int height = 0;
  int scale = 1;
  bool primary = false;
  int width_mm = 0;  // as the display reports it; see physical_size.hpp before believing it
  int height_mm = 0;
};

}  // namespace quillora::startup
