#pragma once

#include <string>

#include "startup/monitors.hpp"

// The start record's part that the command line and the display give: the monitor the window
// opens on, handed to the page before any of its scripts runs as part of the frozen global
// `__QUILLORA_START__` (the core adds the plate, lock and fullscreen it was asked for):
//   {"monitor": {"name": "DP-1", "manufacturer": "", "width": 2560, "height": 1440, "scale": 1,
//                "widthMm": 597, "heightMm": 336, "plausible": true}}
// Empty when no monitor is known; the millimetres are as reported, turned like the pixels
// where plausible.
namespace quillora::startup {

std::string start_record_json(const Monitor* shown);

}  // namespace quillora::startup
