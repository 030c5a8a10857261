#include "program/attached.hpp"

#include <fstream>
#include <iterator>
#include <utility>

#include "record/plate_export.hpp"
#include "startup/measured_screens.hpp"

namespace quillora::program {
namespace {

control::ControlSettings control_settings(const Attached::Settings& settings, const std::optional<std::string>& data_folder,
                                      std::function<nlohmann::json()> drawn) {
  control::ControlSettings control = settings.control;
  control.drawn = std::move(drawn);
  if (!control.key_file && data_folder) control.default_key_file = *data_folder + "/control-key";
  if (data_folder) control.devices_file = *data_folder + "/devices.json";
  return control;
}

}  // namespace

Attached::Attached(app::Core& core, const Settings& settings, const std::optional<std::string>& data_folder,
                   std::function<void(std::string_view)> print)
    : print_(std::move(print)),
      measured_key_(settings.measured_key),
      station_(core, control_settings(settings, data_folder, [this, &core, screen = settings.record_screen] {
                 if (!drawn_) return nlohmann::json();
                 return record::shot_content(core.state(), *drawn_, screen).value_or(nlohmann::json());
               })) {
  // Before the page starts, so that its first picture is in the log.
  if (settings.record) {
    std::string folder = settings.record_folder;
    if (folder.empty() && data_folder) folder = *data_folder + "/records";
    if (!folder.empty()) {
      writer_.emplace(record::LogFolder(folder), print_);
      shot_log_.emplace(core, settings.record_screen, [this](record::Entry entry) { writer_->post(std::move(entry)); });
      station_.log_devices([this](record::Entry entry) { writer_->post(std::move(entry)); });
    }
  }
  if (data_folder && !settings.measured_key.empty()) {
    measurements_ = std::filesystem::path(*data_folder) / startup::kMeasuredScreensFile;
  }
  // Listening before the page loads: what comes meanwhile goes into its start record.
  if (settings.control.on) start_control();
}

void Attached::drawn(const record::Drawn& drawn) {
  if (shot_log_) shot_log_->drawn(drawn);
  drawn_ = drawn;
  // The page's measurement of this monitor, or that there is none any more, kept for the
  // next start's "--size 25mm".
  if (!measurements_) return;
  std::ifstream in(*measurements_);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string updated =
      startup::with_measurement(text, measured_key_, drawn.confirmed ? drawn.mm_per_px : std::nullopt);
  if (updated == text) return;
  if (const auto error = record::write_whole_file(measurements_->string(), updated)) {
    print_("cannot keep the screen's measurement: " + *error);
  }
}

void Attached::still(const std::optional<std::string>& png_base64) {
  if (shot_log_) shot_log_->still(png_base64);
}

std::string Attached::control(std::optional<bool> on) {
  if (on == true) {
    start_control();
  } else if (on == false) {
    station_.stop();
  }
  return station_.status().dump();
}

std::optional<std::string> Attached::new_join_code() {
  net::DeviceHub* hub = station_.hub();
  if (hub == nullptr || !hub->new_code()) return std::nullopt;
  return station_.status().dump();
}

std::optional<std::string> Attached::remove_device(std::string_view name) {
  net::DeviceHub* hub = station_.hub();
  if (hub == nullptr || !hub->remove(name)) return std::nullopt;
  return station_.status().dump();
}

void Attached::start_control() {
  for (const std::string& line : station_.start()) print_("quillora: " + line);
}

std::string Attached::start_record(std::string_view base) const {
  auto record = nlohmann::json::parse(base, nullptr, false);
  if (!record.is_object()) record = nlohmann::json::object();
  record["control"] = station_.status();
  return record.dump();
}

}  // namespace quillora::program
