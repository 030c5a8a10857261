#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core.hpp"
#include "bridge/dispatcher.hpp"
#include "net/plate_control.hpp"
#include "platform/platform.hpp"
#include "record/drawn.hpp"
#include "record/shot_log.hpp"
#include "record/writer.hpp"

// What runs beside the core while the window is open, without any GTK: the shot log (fed by
// the page's reports through the bridge) and set control (started with the window when asked,
// and by the sheet's switch). The window layer makes one once the core exists, before the
// page loads, and lets it go before the core.
namespace quillora::platform {

class Attached {
 public:
  // `data_folder` is the user-data folder, when there is one: the shot log's and the control
  // key's default place. `print` writes one stderr line.
  Attached(app::Core& core, bridge::Dispatcher& bridge, const RunOptions& options,
           const std::optional<std::string>& data_folder, std::function<void(std::string_view)> print);
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;
  ~Attached();

  // `base` (a JSON object text; anything else counts as empty) with set control's status as
  // "control", for the page's start record.
  std::string start_record(std::string_view base) const;

 private:
  void start_control();

  bridge::Dispatcher& bridge_;
  std::function<void(std::string_view)> print_;
  std::optional<record::Writer> writer_;
  std::optional<record::ShotLog> shot_log_;
  std::optional<record::Drawn> drawn_;  // the page's latest description
  net::PlateControl control_;
};

}  // namespace quillora::platform
