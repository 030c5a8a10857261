#include "program/start.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include <glib.h>

#include "app/command.hpp"
#include "content/embedded_table.hpp"
#include "control/key_file.hpp"
#include "control/osc_address.hpp"
#include "platform/addresses.hpp"
#include "startup/measured_screens.hpp"
#include "startup/monitors.hpp"
#include "startup/physical_size.hpp"

namespace quillora::program {

std::variant<Start, std::string> prepare_start(const platform::AppDescription& app, const startup::StartOptions& asked,
                                               std::vector<startup::Monitor> monitors) {
  Start start{.options = asked, .monitors = std::move(monitors)};
  const auto chosen = startup::choose_monitor(start.monitors, asked.monitor);
  if (const auto* error = std::get_if<startup::NoSuchMonitor>(&chosen)) return error->message;
  start.monitor = std::get<std::optional<std::size_t>>(chosen);
  start.shown = startup::start_monitor(start.monitors, start.monitor);
  const char* home = std::getenv("HOME");
  start.data_folder =
      platform::user_data_folder(std::getenv("XDG_DATA_HOME"), home != nullptr ? home : g_get_home_dir(), app.identifier);

  // What the ruler measured on this monitor, as the page last said.
  const startup::Monitor* shown = start.shown_monitor();
  std::optional<double> measured;
  if (shown != nullptr && start.data_folder) {
    std::ifstream file(*start.data_folder + "/" + std::string(startup::kMeasuredScreensFile));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    measured = startup::measured_size(text, startup::measured_key(*shown));
  }
  if (start.options.marker_size_mm) {
    const auto pixels = startup::pixels_for_millimetres(*start.options.marker_size_mm, shown, measured);
    if (const auto* refused = std::get_if<startup::SizeRefused>(&pixels)) return refused->message;
    // Now a size in pixels like any other, through the size's own parser: a command.
    using MarkerSize = app::SetMarkerSize::Value;
    auto size = MarkerSize::parse(std::get<double>(pixels));
    if (const auto* refused = std::get_if<app::Refusal>(&size)) return "--size " + refused->message;
    start.options.commands.push_back(app::SetMarkerSize{std::get<MarkerSize>(std::move(size))});
    app::in_table_order(start.options.commands);
  }
  return start;
}

std::variant<control::ControlSettings, std::string> control_settings(const Start& start) {
  control::ControlSettings settings = start.options.control;
  settings.page_files = [](std::string_view key) { return content::lookup(content::embedded_table(), key); };
  if (settings.name.empty()) {
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
    const int monitor_number = start.shown ? static_cast<int>(*start.shown) + 1 : 1;
    settings.name = control::default_station_name(host.data(), monitor_number);
  }
  if (settings.key_file && settings.on) {
    const auto key = control::load_key(*settings.key_file, false);
    if (const auto* error = std::get_if<control::KeyError>(&key)) return "--control-key-file: " + error->message;
  }
  return settings;
}

}  // namespace quillora::program
