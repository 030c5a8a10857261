#include "program/program.hpp"

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include <glib.h>

#include "app/print_line.hpp"
#include "bridge/bridge.hpp"
#include "bridge/page_scripts.hpp"
#include "content/origin.hpp"
#include "content/request_handler.hpp"
#include "control/random_hex.hpp"
#include "icons/window_icon.hpp"
#include "plate_values.hpp"
#include "record/plate_export.hpp"
#include "record/saved_plate.hpp"
#include "startup/measured_screens.hpp"
#include "startup/start_record.hpp"

namespace quillora::program {
namespace {

constexpr std::string_view kStartPage = "/index.html";

platform::ContentOrigin content_origin() {
  return {
      .scheme = content::kScheme,
      .origin = content::kOrigin,
      .handler = [](std::string_view address) { return content::handle_request(address); },
  };
}

void print(std::string_view line) { app::print_line(line); }

// The window's events go to the parts made after it: it calls them from its event loop only,
// which runs once they are all made.
platform::WindowEvents window_events(std::optional<PageWindow>& page, std::optional<app::Core>& core,
                                     std::optional<bridge::Dispatcher>& dispatcher) {
  return {
      .message = [&dispatcher](std::optional<std::string_view> message, bool from_content,
                               std::unique_ptr<platform::Reply> reply) {
        dispatcher->receive(message, from_content, std::move(reply));
      },
      .fullscreen = [&dispatcher](bool fullscreen) { dispatcher->window_fullscreen(fullscreen); },
      // A load of the page's own (a reload): the core's messages wait until it reports.
      .load_started = [&core] { core->page_loading(); },
      .load_finished = [&page] { page->load_finished(); },
      .page_died =
          [&core](std::string_view how) {
            const std::string what = "The page's process " + std::string(how);
            if (core->page_died(app::CrashLimit::Clock::now())) {
              print(what + "; the page is reloaded as it was");
            } else {
              print(what + " three times within a minute; the page is not reloaded again");
            }
          },
  };
}

// How long the native scroll stays still before it gives the picture back to the view; a test
// (automation start) may hold it longer with QUILLORA_SCROLL_REST_MS.
std::chrono::milliseconds scroll_rest(bool automation) {
  constexpr std::chrono::milliseconds kRest{500};
  const char* given = automation ? std::getenv("QUILLORA_SCROLL_REST_MS") : nullptr;
  if (given == nullptr) return kRest;
  const auto value = g_ascii_strtoull(given, nullptr, 10);
  return value > 0 && value < 3'600'000 ? std::chrono::milliseconds(value) : kRest;
}

platform::WindowOptions window_options(const Start& start) {
  return {
      .data_folder = start.data_folder,
      .message_handler = std::string(bridge::kHandlerName),
      .allow_automation = start.options.automation,
      .scroll_rest = scroll_rest(start.options.automation),
  };
}

Attached::Settings attached_settings(const Start& start, control::ControlSettings control) {
  Attached::Settings settings{
      .record = start.options.record,
      .record_folder = start.options.record_dir.value_or(""),
      .control = std::move(control),
  };
  if (const startup::Monitor* shown = start.shown_monitor()) {
    settings.measured_key = startup::measured_key(*shown);
    settings.record_screen = {shown->name, shown->width * shown->scale, shown->height * shown->scale, shown->scale};
  }
  return settings;
}

}  // namespace

std::variant<std::unique_ptr<Program>, Stop> Program::open(const platform::AppDescription& app, const Start& start) {
  auto control = control_settings(start);
  if (const auto* error = std::get_if<std::string>(&control)) return BadCommandLine{*error};
  auto program = std::make_unique<Program>(Key{});
  if (start.options.command_pipe) {
    auto opened = automation::CommandPipe::open(*start.options.command_pipe);
    if (const auto* error = std::get_if<std::string>(&opened)) return BadCommandLine{"--command-pipe: " + *error};
    program->pipe_ = std::get<std::unique_ptr<automation::CommandPipe>>(std::move(opened));
  }
  auto token = control::random_hex();
  if (!token) return platform::Failure{"cannot read the system's random source for the bridge token"};

  // The key the page shows first: the asked background as the page will dim it, else the green.
  const auto key = app::shown_key(app::plate_change(start.options.commands));
  const std::string background = key ? key->text() : std::string(values::kKeyGreen);
  const platform::WindowDescription description{
      .title = app.name,
      .width = 1920,
      .height = 1080,
      .maximized = true,
      .fullscreen = startup::asks_fullscreen(start.options.commands),
      .icon_rgba = icons::kWindowIconRgba,
      .icon_size = icons::kWindowIconSize,
      .background = background,
      .monitor = start.monitor,
  };
  auto window = platform::open_window(app, description, content_origin(), window_options(start),
                                      window_events(program->page_, program->core_, program->dispatcher_));
  if (auto* failure = std::get_if<platform::Failure>(&window)) return *failure;
  program->window_ = std::get<std::unique_ptr<platform::WebWindow>>(std::move(window));

  // The page loads once the window is on its way to the screen: the key colour shows at once
  // and the web processes start while the window maps.
  const std::string origin(content::kOrigin);
  program->page_.emplace(*program->window_, origin, origin + std::string(kStartPage),
                         bridge::bridge_script(origin, *token), background, std::string(app.name));
  app::Core& core = program->core_.emplace(*program->page_);
  Attached& attached = program->attached_.emplace(
      core, attached_settings(start, std::get<control::ControlSettings>(std::move(control))), start.data_folder, &print);
  const std::string pictures = record::pictures_folder();
  platform::WebWindow& view = *program->window_;
  program->dispatcher_.emplace(
      *program->page_, core, std::move(*token),
      bridge::Dispatcher::Collaborators{
          .drawn = [&attached](const record::Drawn& drawn) { attached.drawn(drawn); },
          .still = [&attached](const std::optional<std::string>& png) { attached.still(png); },
          .field = [&view](const std::optional<scroll::Field>& field) { view.scroll_field(field); },
          .locked = [&view](bool locked) { view.page_locked(locked); },
          .pictures_folder = pictures.empty() ? std::nullopt : std::optional(pictures),
          .control = [&attached](std::optional<bool> on) { return attached.control(on); },
          .new_join_code = [&attached] { return attached.new_join_code(); },
          .remove_device = [&attached](std::string_view name) { return attached.remove_device(name); },
      },
      &print);
  // The command line's plate, fullscreen and lock reach the core as any sender's commands do,
  // before the page starts.
  for (const app::Command& command : start.options.commands) (void)core.submit(command, app::Source::command_line);
  if (program->pipe_) program->pipe_->attach(core);
  core.start(attached.start_record(startup::start_record_json(start.shown_monitor())));
  return program;
}

Program::~Program() {
  // The pipe and set control reach into the core; the dispatcher's timers into the window.
  pipe_.reset();
  dispatcher_.reset();
  attached_.reset();
  core_.reset();
}

void Program::run() { window_->run(); }

std::optional<Stop> export_plate(const platform::AppDescription& app, const Start& start) {
  const auto& exports = start.options.exports;
  const startup::Monitor* shown = start.shown_monitor();
  const int scale = shown != nullptr ? shown->scale : 1;
  startup::Resolution size{shown != nullptr ? shown->width * scale : 0, shown != nullptr ? shown->height * scale : 0};
  if (exports.resolution) size = *exports.resolution;
  if (size.width == 0) return BadCommandLine{"--resolution is needed: no monitor tells the picture's size"};
  if (size.width % scale != 0 || size.height % scale != 0) {
    return BadCommandLine{"--resolution must divide by the display's scale " + std::to_string(scale)};
  }
  auto token = control::random_hex();
  if (!token) return platform::Failure{"cannot read the system's random source for the bridge token"};

  std::optional<PageWindow> page;
  std::optional<app::Core> core;
  std::optional<bridge::Dispatcher> dispatcher;
  const platform::WindowDescription description{
      .width = size.width / scale, .height = size.height / scale, .visible = false, .focus = false, .offscreen = true};
  auto opened = platform::open_window(app, description, content_origin(),
                                      {.data_folder = start.data_folder, .message_handler = std::string(bridge::kHandlerName)},
                                      window_events(page, core, dispatcher));
  if (auto* failure = std::get_if<platform::Failure>(&opened)) return *failure;
  auto& window = *std::get<std::unique_ptr<platform::WebWindow>>(opened);

  const std::string origin(content::kOrigin);
  page.emplace(window, origin, origin + std::string(kStartPage), bridge::bridge_script(origin, *token),
               std::string(values::kKeyGreen), std::string(app.name));
  core.emplace(*page);
  const int window_scale = window.scale();
  record::PlateCapture capture(*core, (size.width / scale) * window_scale, (size.height / scale) * window_scale,
                               exports.png.has_value());
  // Drawn once the page's reports agree with each other and with the core.
  const auto done = [&capture, &window] {
    if (capture.result()) window.quit();
  };
  dispatcher.emplace(*page, *core, std::move(*token),
                     bridge::Dispatcher::Collaborators{
                         .drawn = [&](const record::Drawn& drawn) { capture.drawn(drawn); done(); },
                         .still = [&](const std::optional<std::string>& png) { capture.still(png); done(); },
                     },
                     &print);
  auto record = nlohmann::json::parse(startup::start_record_json(shown), nullptr, false);
  if (!record.is_object()) record = nlohmann::json::object();
  if (exports.png) record["takeStill"] = true;
  for (const app::Command& command : start.options.commands) (void)core->submit(command, app::Source::command_line);
  core->start(record.dump());

  // Loading, fonts and the still take well under a second; a page that says nothing in this
  // long never will.
  constexpr std::chrono::seconds kGiveUp{60};
  const auto give_up = window.after(kGiveUp, [&window] { window.quit(); });
  window.run();
  auto result = capture.result();
  dispatcher.reset();
  if (!result) return platform::Failure{"the page drew no plate within " + std::to_string(kGiveUp.count()) + " s"};

  std::string bytes(result->png.begin(), result->png.end());
  if (exports.markers_csv) {
    auto csv = record::markers_csv(result->drawn);
    if (!csv) return BadCommandLine{"--export-markers: the screen's size is not known: measure it once with the ruler in the settings"};
    bytes = std::move(*csv);
  }
  const std::string& path = exports.markers_csv ? *exports.markers_csv : *exports.png;
  if (const auto error = record::write_whole_file(path, bytes)) return NotWritten{"cannot write " + path + ": " + *error};
  return std::nullopt;
}

}  // namespace quillora::program
