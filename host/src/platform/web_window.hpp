#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/window.hpp"
#include "content/request_handler.hpp"
#include "plate_values.hpp"
#include "scroll/field_scroll.hpp"
#include "startup/monitor.hpp"

// The window layer: one window with its web view, serving the content origin, behind a
// narrow interface the program is put together over without knowing the toolkit. One backend
// per platform implements it; the GTK + WebKitGTK one lives in gtk/.
namespace quillora::platform {

struct AppDescription {
  std::string_view name;
  std::string_view version;
  std::string_view identifier;  // also names the user-data folder
};

struct WindowDescription {
  std::string_view title = {};
  int width = 0;  // logical pixels of the restored client area (of the view, when offscreen)
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  // Drawn where nobody sees it, never on the screen: a plate written to a file.
  bool offscreen = false;
  // Square picture, 8-bit RGBA rows from the top; icon_size * icon_size * 4 bytes.
  std::span<const std::uint8_t> icon_rgba = {};
  int icon_size = 0;
  // Painted from the moment the window maps until the page paints: the plate's background.
  std::string_view background = values::kKeyGreen;
  // Index into monitors(): open (and go fullscreen) there; none: the window manager chooses.
  std::optional<std::size_t> monitor = {};
};

// Answers one request of the content origin; called on the UI thread.
using RequestHandler = std::function<content::Response(std::string_view address)>;

struct ContentOrigin {
  std::string_view scheme;  // e.g. "quillora"
  std::string_view origin;  // scheme://host, no trailing slash
  RequestHandler handler;
};

struct WindowOptions {
  // Where the web engine keeps the page's storage and caches; none: its own default place.
  std::optional<std::string> data_folder = {};
  // The name the page posts its messages to (window.webkit.messageHandlers.<name>).
  std::string message_handler = {};
  // Test-only: let a WebDriver session take over the view, and trace the native scroll.
  bool allow_automation = false;
  // How long the native scroll stays still before it gives the picture back to the view.
  std::chrono::milliseconds scroll_rest{500};
};

struct Failure {
  std::string description;
};

// One request's promise in the page, as the window layer holds it. A reply let go without
// an answer is never answered.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve_null() = 0;
  virtual void resolve(bool value) = 0;
  // Resolves with the value of a JSON text.
  virtual void resolve_json(std::string_view json) = 0;
  virtual void reject(std::string_view message) = 0;
};

// What the page and the window tell the program. The window calls them from its event loop
// only, so they may reach parts of the program made after the window.
struct WindowEvents {
  // A message the page posted: its text, or nothing when it was no string. `from_content` is
  // false while the view shows a page outside the content origin.
  std::function<void(std::optional<std::string_view> message, bool from_content, std::unique_ptr<Reply> reply)>
      message = {};
  // The window has become fullscreen, or has left it.
  std::function<void(bool fullscreen)> fullscreen = {};
  // A load of the view has started (the page's own reloads too), or has finished.
  std::function<void()> load_started = {};
  std::function<void()> load_finished = {};
  // The page's web process has ended; `how` says why, as in "crashed".
  std::function<void(std::string_view how)> page_died = {};
};

class WebWindow {
 public:
  virtual ~WebWindow() = default;

  // The scripts every document of the content origin runs, in this order, before any of its
  // own; from the next load on, in place of those given before.
  virtual void set_document_scripts(std::span<const std::string> scripts) = 0;
  // Shows an address of the content origin.
  virtual void load(std::string_view address) = 0;
  // Dispatches the DOM event `name` with `detail_json` in the page shown now, when it is of
  // the content origin.
  virtual void post_event(std::string_view name, std::string_view detail_json) = 0;

  // Asks the window manager for fullscreen on the monitor that shows the window, or out of
  // it; WindowEvents::fullscreen tells when the window has got there.
  virtual void set_fullscreen(bool on) = 0;
  virtual bool is_fullscreen() const = 0;
  // Keeps the display from blanking, dimming or locking, or lets it again.
  virtual void hold_display(bool awake) = 0;
  // Leaves fullscreen and shows `text` in the page's place, in dark or light letters to read
  // on the window's background; Escape or a click closes the window.
  virtual void show_notice(std::string_view text, bool dark_text) = 0;
  // The page's marker field at rest with nothing over it, or none, and whether the plate is
  // locked: what the native scroll moves, and which keys hand it back.
  virtual void scroll_field(const std::optional<scroll::Field>& field) = 0;
  virtual void page_locked(bool locked) = 0;
  // Device pixels per logical pixel of the window.
  virtual int scale() const = 0;

  // Runs `task` once, `delay` from now, on the event loop.
  [[nodiscard]] virtual std::unique_ptr<app::Timer> after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Runs the event loop until the window closes or quit() is called.
  virtual void run() = 0;
  virtual void quit() = 0;
};

// Makes the window with its view, serving `content`, and shows it as described; nothing is
// loaded yet. A failure comes back as a value.
[[nodiscard]] std::variant<std::unique_ptr<WebWindow>, Failure> open_window(const AppDescription& app,
                                                                            const WindowDescription& window,
                                                                            ContentOrigin content,
                                                                            const WindowOptions& options,
                                                                            WindowEvents events);

// The display's monitors, in its order, or why the display cannot be opened.
[[nodiscard]] std::variant<std::vector<startup::Monitor>, Failure> monitors();

}  // namespace quillora::platform
