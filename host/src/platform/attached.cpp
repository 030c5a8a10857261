#include "platform/attached.hpp"

#include <nlohmann/json.hpp>
#include <fstream>
#include <iterator>
#include <utility>

#include "record/plate_export.hpp"
#include "record/saved_plate.hpp"
#include "startup/measured_screens.hpp"

namespace quillora::platform {
namespace {

net::ControlSettings control_settings(const RunOptions& options, const std::optional<std::string>& data_folder,
                                      std::function<nlohmann::json()> drawn) {
  net::ControlSettings settings = options.control;
  settings.drawn = std::move(drawn);
  if (!settings.key_file && data_folder) settings.default_key_file = *data_folder + "/control-key";
  return settings;
}

}  // namespace

Attached::Attached(app::Core& core, bridge::Dispatcher& bridge, const RunOptions& options,
                   const std::optional<std::string>& data_folder, std::function<void(std::string_view)> print)
    : bridge_(bridge), print_(std::move(print)), control_(core, control_settings(options, data_folder, [this, &core, screen = options.record_screen] {
        if (!drawn_) return nlohmann::json();
        return record::shot_content(core.state(), *drawn_, screen).value_or(nlohmann::json());
      })) {
  // Before the page starts, so that its first picture is in the log.
  if (options.record) {
    std::string folder = options.record_folder;
    if (folder.empty() && data_folder) folder = *data_folder + "/records";
    if (!folder.empty()) {
      writer_.emplace(record::LogFolder(folder), print_);
      shot_log_.emplace(core, options.record_screen, [this](record::Entry entry) { writer_->post(std::move(entry)); });
      bridge_.shot_log = &*shot_log_;
    }
  }
  // The page's latest description, for GET /drawn; and its measurement of this monitor, or
  // that there is none any more, kept for the next start's "--size 25mm".
  const auto file = data_folder && !options.measured_key.empty()
                        ? std::optional(*data_folder + "/" + std::string(kMeasuredScreensFile))
                        : std::nullopt;
  bridge_.on_drawn = [this, file, key = options.measured_key](const record::Drawn& drawn) {
    drawn_ = drawn;
    if (file) {
      std::ifstream in(*file);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string updated = startup::with_measurement(text, key, drawn.confirmed ? drawn.mm_per_px : std::nullopt);
      if (updated == text) return;
      if (const auto error = record::write_whole_file(*file, updated)) print_("cannot keep the screen's measurement: " + *error);
    }
  };
  bridge_.pictures_folder = record::pictures_folder();
  // The sheet's switch starts and stops it; the page learns what runs from the answer.
  bridge_.on_control = [this](std::optional<bool> on) {
    if (on == true) {
      start_control();
    } else if (on == false) {
      control_.stop();
    }
    return control_.status().dump();
  };
  // Listening before the page loads: what comes meanwhile goes into its start record.
  if (options.control.on) start_control();
}

Attached::~Attached() {
  bridge_.on_control = nullptr;
  bridge_.pictures_folder.clear();
  bridge_.shot_log = nullptr;
  bridge_.on_drawn = nullptr;
}

void Attached::start_control() {
  for (const std::string& line : control_.start()) print_("quillora: " + line);
}

std::string Attached::start_record(std::string_view base) const {
  auto record = nlohmann::json::parse(base, nullptr, false);
  if (!record.is_object()) record = nlohmann::json::object();
  record["control"] = control_.status();
  return record.dump();
}

}  // namespace quillora::platform
