#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/command.hpp"
#include "app/plate.hpp"
#include "record/drawn.hpp"
#include "scroll/field_scroll.hpp"

// The host side of the window-control bridge, without any GTK: what to do with one message
// posted by the page. The message is one JSON text
//   {"token": "<start token>", "window": "<label>", "operation": "<name>", "args": {...}}
namespace quillora::bridge {

inline constexpr std::string_view kCurrentWindow = "main";
inline constexpr std::array<std::string_view, 1> kWindowLabels = {kCurrentWindow};

// No reply at all; `diagnostic` is the one stderr line (it never holds a token).
struct Drop {
  std::string diagnostic;
};

// Reject the request's promise with this text.
struct Reject {
  std::string message;
};

// Resolve with whether the window is fullscreen now.
struct QueryFullscreen {
  std::string window;
};


// The page tells the host what it shows: whether the screen is locked (the display is kept
// awake while it is) and the settings of its plate record that the value parsers take (none
// when it gave no record), which a reload after the web process died starts from. Resolve
// with null.
struct ReportState {
  bool locked = false;
  std::optional<app::PlateChange> plate;
  std::uint64_t applied = 0;  // the highest seq of the host's messages the page has applied
};

// The page's scrolling marker field at rest with nothing over it, or none. Resolve with null.
struct ReportField {
  std::optional<scroll::Field> field;
};

// The page describes what it drew (record/drawn.hpp) for the shot log. Resolve with null.
struct ReportDrawn {
  record::Drawn drawn;
};

// The page's still (a PNG as base64), or none any more. Resolve with null.
struct ReportStill {
  std::optional<std::string> png_base64;
};

// Save the page's picture of the plate (a PNG as base64) as "<stem>-<digest>.png" in the
// pictures folder, then resolve with {"path": <the file>}.
struct SavePlate {
  std::string stem;
  std::string png_base64;
};

// Longest stem of a saved picture's name, the part before its digest: only a-z, 0-9 and "-".
inline constexpr std::size_t kFileStemMax = 64;

// Resolve with set control's status (net::Station::status(): never the key).
struct QueryControl {};

// Start or stop set control (the sheet's switch), then resolve with its status.
struct SetControl {
  bool on = false;
};

// A new join code for devices (the sheet's "New join code"), then resolve with set control's
// status.
struct NewJoinCode {};

// Forget a joined device (its token stops working at once), then resolve with the status.
struct RemoveDevice {
  std::string name;
};

// Longest still, in bytes of base64 (a 3840 × 2160 ST map is a few MB of PNG).
inline constexpr std::size_t kStillMax = 64 * 1024 * 1024;

// Longest message describing what the page drew, in bytes of JSON.
inline constexpr std::size_t kDrawnMax = 256 * 1024;

// app::SetFullscreen: make the window fullscreen or not (on the UI thread), then resolve with null.
using Decision = std::variant<Drop, Reject, QueryFullscreen, app::SetFullscreen, ReportState, ReportField, ReportDrawn,
                              ReportStill, SavePlate, QueryControl, SetControl, NewJoinCode, RemoveDevice>;

// Parses the message and checks, in this order: JSON object with the token (malformed,
// missing or wrong → Drop: no reply at all; a text that is no JSON but starts with the right
// token, as the bridge script writes it, → Reject `malformed request: not valid JSON`), field types (→ Reject), window label among `labels`
// (→ Reject `window "<label>" not found`) and operation: "isFullscreen" queries,
// "setFullscreen" with args {"fullscreen": <bool>} changes the window, "reportState" with
// args {"locked": <bool>, "plate": <object, optional>, "applied": <whole number, optional>} records the page's state, "reportField" with
// args {"field": null or {"axis": "vertical"|"horizontal", "spacing": <int 1..100000>,
// "offset": <int 0..10000000>}} reports the bare scrolling field, "reportDrawn" with args
// {"drawn": <a description read_drawn takes, in a message of at most kDrawnMax bytes>}
// describes the picture, "reportStill" with
// args {"png": <string of at most kStillMax bytes> or null} gives the still, "savePlate" with
// args {"png": <string of at most kStillMax bytes>, "stem": <1 to kFileStemMax of a-z, 0-9
// and "-">} saves the plate's picture, "controlStatus"
// asks for set control's status, "setControl" with args {"on": <bool>} starts or stops it,
// "newJoinCode" makes a new join code, "removeDevice" with args {"name": <string>} forgets a device,
// anything else is refused (→ Reject `window operation "<name>" not permitted`).
// The token and the window label are the desktop page's framing; what follows them is
// decide_operation(), which a joined device's requests take too.
Decision decide(std::string_view message, std::string_view token,
                std::span<const std::string_view> labels = kWindowLabels);

// One operation with its args (none: the request had no "args"), for the window `label`, in
// a message of `message_size` bytes; the checks and answers as decide() lists them.
Decision decide_operation(std::string_view name, const nlohmann::json* args, std::string_view label, std::size_t message_size);

// Equal texts, compared in a time that does not depend on where they differ.
bool tokens_equal(std::string_view a, std::string_view b);

}  // namespace quillora::bridge
