// Process entry: the command line, the application's identity and its one window, handed to
// the window layer.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "automation/command_pipe.hpp"
#include "content/embedded_table.hpp"
#include "content/origin.hpp"
#include "content/request_handler.hpp"
#include "control/allow_list.hpp"
#include "control/found_plates.hpp"
#include "control/key_file.hpp"
#include "control/osc_address.hpp"
#include "icons/window_icon.hpp"
#include "net/discovery.hpp"
#include "platform/addresses.hpp"
#include "platform/large_blocks.hpp"
#include "platform/platform.hpp"
#include "record/plate_export.hpp"
#include "startup/command_line.hpp"
#include "startup/measured_screens.hpp"
#include "startup/monitors.hpp"
#include "startup/physical_size.hpp"
#include "startup/start_record.hpp"

namespace {

constexpr quillora::platform::AppDescription kApp{
    .name = "Quillora",
    .version = QUILLORA_VERSION,
    .identifier = "com.ostrelle.quillora",
};

constexpr int kExitBadCommandLine = 2;
constexpr int kExitStartFailed = 101;

int start_failed(const quillora::platform::Failure& failure) {
  std::fprintf(stderr, "Running the application failed: %s\n", failure.description.c_str());
  return kExitStartFailed;
}

int bad_command_line(const std::string& message) {
  std::fprintf(stderr, "quillora: %s\n", message.c_str());
  return kExitBadCommandLine;
}

// Set control as the command line asks for it, with the plate's name made when none was
// given; a key file given that cannot serve is a bad command line when control starts with
// the window.
std::optional<std::string> complete_control(quillora::control::ControlSettings& settings, std::size_t monitor_number) {
  settings.page_files = [](std::string_view key) { return quillora::content::lookup(quillora::content::embedded_table(), key); };
  if (settings.name.empty()) {
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
    settings.name = quillora::control::default_plate_name(host.data(), static_cast<int>(monitor_number));
  }
  if (settings.key_file && settings.on) {
    const auto key = quillora::control::load_key(*settings.key_file, false);
    if (const auto* error = std::get_if<quillora::control::KeyError>(&key)) return "--control-key-file: " + error->message;
  }
  return std::nullopt;
}

// Draws the plate where nobody sees it and writes its markers or picture to the asked file.
int export_plate(const quillora::startup::StartOptions& start, const quillora::startup::Monitor* shown,
                 quillora::platform::ContentOrigin content) {
  const auto& exports = start.exports;
  const int scale = shown != nullptr ? shown->scale : 1;
  quillora::startup::Resolution size{shown != nullptr ? shown->width * scale : 0, shown != nullptr ? shown->height * scale : 0};
  if (exports.resolution) size = *exports.resolution;
  if (size.width == 0) return bad_command_line("--resolution is needed: no monitor tells the picture's size");
  if (size.width % scale != 0 || size.height % scale != 0) {
    return bad_command_line("--resolution must divide by the display's scale " + std::to_string(scale));
  }
  const auto drawn = quillora::platform::draw_offscreen(kApp, std::move(content), quillora::startup::start_record_json(shown),
                                                        start.commands, size.width / scale, size.height / scale,
                                                        exports.png.has_value());
  if (const auto* failure = std::get_if<quillora::platform::Failure>(&drawn)) return start_failed(*failure);
  const auto& captured = std::get<quillora::record::Captured>(drawn);
  std::string bytes(captured.png.begin(), captured.png.end());
  if (exports.markers_csv) {
    auto csv = quillora::record::markers_csv(captured.drawn);
    if (!csv) return bad_command_line("--export-markers: the screen's size is not known: measure it once with the ruler in the settings");
    bytes = std::move(*csv);
  }
  const std::string& path = exports.markers_csv ? *exports.markers_csv : *exports.png;
  if (const auto error = quillora::record::write_whole_file(path, bytes)) {
    std::fprintf(stderr, "quillora: cannot write %s: %s\n", path.c_str(), error->c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // First, while this is the only thread: the web engine's processes inherit it.
  quillora::platform::keep_large_blocks_mapped();
  namespace startup = quillora::startup;
  namespace values = quillora::values;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = startup::parse_command_line(arguments);
  if (const auto* error = std::get_if<startup::UsageError>(&parsed)) return bad_command_line(error->message);
  const auto& line = std::get<startup::CommandLine>(parsed);
  switch (line.task) {
    case startup::Task::Help:
      std::fputs(startup::help_text().c_str(), stdout);
      return 0;
    case startup::Task::Version:
      std::fputs(startup::version_text(kApp.version).c_str(), stdout);
      return 0;
    case startup::Task::ListPlates: {
      auto found = quillora::net::browse_plates(std::chrono::seconds(2));
      if (const auto* why = std::get_if<std::string>(&found)) {
        std::fprintf(stderr, "quillora: %s\n", why->c_str());
        return 1;
      }
      const auto& plates = std::get<std::vector<quillora::control::FoundPlate>>(found);
      for (const auto& plate : plates) std::printf("%s\n", quillora::control::plate_line(plate).c_str());
      if (!plates.empty()) return 0;
      // Scripts read stdout one plate a line: the word that none was found goes to stderr.
      std::fputs("quillora: no plate found on the network\n", stderr);
      return 3;
    }
    case startup::Task::ListMonitors:
    case startup::Task::Export:
    case startup::Task::Run:
      break;
  }
  const startup::StartOptions& asked = line.options;

  // The monitors are read at every start: the page is told the size of the one it opens on.
  auto found = quillora::platform::monitors();
  if (const auto* failure = std::get_if<quillora::platform::Failure>(&found)) return start_failed(*failure);
  const auto& list = std::get<std::vector<startup::Monitor>>(found);
  if (line.task == startup::Task::ListMonitors) {
    std::fputs(startup::list_monitors(list).c_str(), stdout);
    return 0;
  }
  const auto chosen = startup::choose_monitor(list, asked.monitor);
  if (const auto* error = std::get_if<startup::NoSuchMonitor>(&chosen)) return bad_command_line(error->message);
  const std::optional<std::size_t> monitor = std::get<std::optional<std::size_t>>(chosen);
  const auto shown_index = startup::start_monitor(list, monitor);
  const startup::Monitor* shown = shown_index ? &list[*shown_index] : nullptr;

  // What the ruler measured on this monitor, as the page last said.
  std::optional<double> measured;
  const char* home = std::getenv("HOME");
  const auto data_folder = quillora::platform::user_data_folder(std::getenv("XDG_DATA_HOME"), home, kApp.identifier);
  if (shown != nullptr && data_folder) {
    std::ifstream file(*data_folder + "/" + std::string(quillora::platform::kMeasuredScreensFile));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    measured = startup::measured_size(text, startup::measured_key(*shown));
  }
  startup::StartOptions start = asked;
  if (start.marker_size_mm) {
    const auto pixels = startup::pixels_for_millimetres(*start.marker_size_mm, shown, measured);
    if (const auto* refused = std::get_if<startup::SizeRefused>(&pixels)) return bad_command_line(refused->message);
    // Now a size in pixels like any other, through the size's own parser: a command.
    using MarkerSize = quillora::app::SetMarkerSize::Value;
    auto size = MarkerSize::parse(std::get<double>(pixels));
    if (const auto* refused = std::get_if<quillora::app::Refusal>(&size)) return bad_command_line("--size " + refused->message);
    start.commands.push_back(quillora::app::SetMarkerSize{std::get<MarkerSize>(std::move(size))});
    quillora::app::in_table_order(start.commands);
  }

  quillora::platform::ContentOrigin content{
      .scheme = quillora::content::kScheme,
      .origin = quillora::content::kOrigin,
      .handler = [](std::string_view address) { return quillora::content::handle_request(address); },
  };
  if (line.task == startup::Task::Export) return export_plate(start, shown, std::move(content));

  quillora::platform::RunOptions options;
  options.control = start.control;
  if (const auto error = complete_control(options.control, shown_index ? *shown_index + 1 : 1)) return bad_command_line(*error);
  options.allow_automation = asked.automation;
  std::unique_ptr<quillora::automation::CommandPipe> pipe;
  if (asked.command_pipe) {
    auto opened = quillora::automation::CommandPipe::open(*asked.command_pipe);
    if (const auto* error = std::get_if<std::string>(&opened)) return bad_command_line("--command-pipe: " + *error);
    pipe = std::get<std::unique_ptr<quillora::automation::CommandPipe>>(std::move(opened));
  }
  // The command line's plate, fullscreen and lock reach the core as any sender's commands do,
  // before the page starts.
  options.attach_core = [&pipe, &start](quillora::app::Core& core) {
    for (const quillora::app::Command& command : start.commands) (void)core.submit(command, quillora::app::Source::command_line);
    if (pipe) pipe->attach(core);
  };
  options.start_record = startup::start_record_json(shown);
  options.record = asked.record;
  options.record_folder = asked.record_dir.value_or("");
  if (shown != nullptr) {
    options.measured_key = startup::measured_key(*shown);
    options.record_screen = {shown->name, shown->width * shown->scale, shown->height * shown->scale, shown->scale};
  }
  // The key the page shows first: the asked background as the page will dim it, else the green.
  const auto key = quillora::app::shown_key(quillora::app::plate_change(start.commands));
  const std::string background = key ? key->text() : std::string(values::kKeyGreen);

  const quillora::platform::WindowDescription window{
      .start_path = "index.html",
      .title = "Quillora",
      .width = 1920,
      .height = 1080,
      .maximized = true,
      .fullscreen = startup::asks_fullscreen(start.commands),
      .resizable = true,
      .decorations = true,
      .visible = true,
      .focus = true,
      .icon_rgba = quillora::icons::kWindowIconRgba,
      .icon_size = quillora::icons::kWindowIconSize,
      .background = background,
      .monitor = monitor,
  };

  if (const auto failure = quillora::platform::run(kApp, window, std::move(content), options)) {
    return start_failed(*failure);
  }
  return 0;
}
