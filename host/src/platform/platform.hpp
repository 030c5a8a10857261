#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core.hpp"
#include "content/request_handler.hpp"
#include "net/plate_control.hpp"
#include "plate_values.hpp"
#include "record/plate_export.hpp"
#include "record/shot_log.hpp"
#include "startup/monitors.hpp"

// The window layer behind the program: it creates the one window with its web view, serves
// the content origin from the request handler it is given, and runs the event loop. One
// backend per platform implements run(); the GTK + WebKitGTK one lives in gtk/.
namespace quillora::platform {

struct AppDescription {
  std::string_view name;
  std::string_view version;
  std::string_view identifier;  // also names the user-data folder
};

struct WindowDescription {
  std::string_view start_path;  // relative to the content origin
  std::string_view title;
  int width = 0;  // logical pixels of the restored client area
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  // Square picture, 8-bit RGBA rows from the top; icon_size * icon_size * 4 bytes.
  std::span<const std::uint8_t> icon_rgba;
  int icon_size = 0;
  // Painted from the moment the window maps until the page paints: the plate's background.
  std::string_view background = values::kKeyGreen;
  // Index into monitors(): open (and go fullscreen) there; none: the window manager chooses.
  std::optional<std::size_t> monitor;
};

// Answers one request of the content origin; called on the UI thread.
using RequestHandler = std::function<content::Response(std::string_view address)>;

struct ContentOrigin {
  std::string_view scheme;  // e.g. "quillora"
  std::string_view origin;  // scheme://host, no trailing slash
  RequestHandler handler;
};

struct RunOptions {
  // Test-only: let a WebDriver session take over the main view.
  bool allow_automation = false;
  // The start record, a JSON object the page finds as `__QUILLORA_START__`.
  std::string start_record = "{}";
  // The shot log: off, or in this folder (empty: "records" in the user-data folder), for
  // the monitor the window opens on.
  bool record = true;
  std::string record_folder;
  record::Screen record_screen;
  // The monitor's key among the ruler's measurements (startup::measured_key()): the page's
  // latest for it is kept in the user-data folder's kMeasuredScreensFile; empty: no monitor.
  std::string measured_key;
  // Set control: how it would run, and whether it starts with the window. When no key file
  // is named, the user-data folder's is used. The page finds its status in the start
  // record's "control" (net::PlateControl::status()).
  net::ControlSettings control;
  // Other ways of control beside the window: given the core once it exists, before the page
  // loads. The core goes when the event loop ends.
  std::function<void(app::Core&)> attach_core;
};

// The ruler's measurements, in the user-data folder, for starts before the page runs.
inline constexpr std::string_view kMeasuredScreensFile = "screens.json";

struct Failure {
  std::string description;
};

// Creates the window and runs until it is closed. A failure before the event loop runs comes
// back as a value; std::nullopt means the program ran and ended normally.
[[nodiscard]] std::optional<Failure> run(const AppDescription& app, const WindowDescription& window,
                                         ContentOrigin content, const RunOptions& options);

// Draws the plate where nobody sees it, in a view of `width` × `height` logical pixels at the
// display's scale, with `start_record` and the core given `commands` before the page starts,
// as a window's page would: what the page drew (see record::PlateCapture), with its still when
// asked, or why it could not.
[[nodiscard]] std::variant<record::Captured, Failure> draw_offscreen(const AppDescription& app, ContentOrigin content,
                                                                     std::string_view start_record,
                                                                     std::span<const app::Command> commands, int width,
                                                                     int height, bool still);

// The display's monitors in the display's own order, or why the display cannot be opened.
[[nodiscard]] std::variant<std::vector<startup::Monitor>, Failure> monitors();

}  // namespace quillora::platform
