#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/core.hpp"
#include "net/station.hpp"
#include "record/drawn.hpp"
#include "record/shot_log.hpp"
#include "record/writer.hpp"

// What runs beside the core while the window is open, without any GTK: the shot log (fed by
// the page's reports) and set control (started with the window when asked, and by the
// sheet's switch), with the page's latest drawing for GET /drawn and its measurement of the
// monitor for the next start. Made once the core exists, before the page loads; goes before
// the core.
namespace quillora::program {

class Attached {
 public:
  struct Settings {
    // The shot log: off, or in this folder (empty: "records" in the user-data folder), for
    // the monitor the window opens on.
    bool record = true;
    std::string record_folder = {};
    record::Screen record_screen = {};
    // The monitor's key among the ruler's measurements (startup::measured_key()): the page's
    // latest for it is kept in the user-data folder's startup::kMeasuredScreensFile; empty:
    // no monitor.
    std::string measured_key = {};
    // Set control: how it would run, and whether it starts with the window (`on`). When no
    // key file is named, the user-data folder's is used.
    control::ControlSettings control = {};
  };

  // `data_folder` is the user-data folder, when there is one: the shot log's, the control
  // key's and the measurements' default place. `print` writes one stderr line.
  Attached(app::Core& core, const Settings& settings, const std::optional<std::string>& data_folder,
           std::function<void(std::string_view)> print);
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

  // The page's report of what it drew, and its still.
  void drawn(const record::Drawn& drawn);
  void still(const std::optional<std::string>& png_base64);
  // Set control, started or stopped when `on` is given: its status as a JSON text.
  std::string control(std::optional<bool> on);
  // The sheet's "New join code" and a device's removal: the status, or none when there is no
  // hub (HTTP not listening) or no such device.
  std::optional<std::string> new_join_code();
  std::optional<std::string> remove_device(std::string_view name);

  // `base` (a JSON object text; anything else counts as empty) with set control's status as
  // "control", for the page's start record.
  std::string start_record(std::string_view base) const;

 private:
  void start_control();

  std::function<void(std::string_view)> print_;
  std::optional<std::filesystem::path> measurements_;
  std::string measured_key_;
  std::optional<record::Writer> writer_;
  std::optional<record::ShotLog> shot_log_;
  std::optional<record::Drawn> drawn_;  // the page's latest description
  net::Station station_;
};

}  // namespace quillora::program
