#pragma once

#include <string>

#include "startup/command_line.hpp"

// The start record: what the command line asks of the interface, handed to the page before
// any of its scripts runs as the frozen global `__QUILLORA_START__`:
//   {"plate": {"backgroundColor": …, "backgroundPattern": null, "keyBrightness": 0, "iconColor": …, "iconName": …, "iconSize": …,
//              "markersPattern": …, "infiniteScroll": …, "infiniteScrollHorizontal": …},
//    "locked": true, "fullscreen": true}
// Only what was asked for is present; a start without options gives {}.
namespace quillora::startup {

std::string start_record_json(const StartOptions& options);

}  // namespace quillora::startup
