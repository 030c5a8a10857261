#pragma once

#include <string>

#include "startup/command_line.hpp"
#include "startup/monitors.hpp"

// The start record: what the command line asks of the interface, handed to the page before
// any of its scripts runs as the frozen global `__QUILLORA_START__`:
//   {"plate": {"backgroundColor": …, "backgroundPattern": null, "keyBrightness": 0, "iconColor": …, "iconName": …, "iconSize": …,
//              "markersPattern": …, "infiniteScroll": …, "infiniteScrollHorizontal": …},
//    "locked": true, "fullscreen": true,
//    "monitor": {"name": "DP-1", "manufacturer": "", "width": 2560, "height": 1440, "scale": 1,
//                "widthMm": 597, "heightMm": 336, "plausible": true}}
// Only what was asked for is present, and the monitor the window opens on when one is known;
// the millimetres are as reported, turned like the pixels where plausible.
namespace quillora::startup {

std::string start_record_json(const StartOptions& options, const Monitor* shown = nullptr);

}  // namespace quillora::startup
