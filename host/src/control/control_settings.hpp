#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "control/allow_list.hpp"

// Set control's settings: one record, filled by the command line (each field checked as it is
// read), completed by the program where it knows more, and run by net::Station.
namespace quillora::control {

struct ControlSettings {
  bool on = false;   // listening from the start ("--control"); the sheet's switch may change it
  std::string name;  // a valid station name; empty until made from the computer's name and monitor
  AllowList allowed = AllowList::loopback();
  // The user's own key file, which must exist; else the one in the user-data folder, made
  // when control is first turned on (none known: no HTTP).
  std::optional<std::filesystem::path> key_file;
  std::optional<std::filesystem::path> default_key_file;
  // Where a hub keeps the devices that joined it (devices::kRegistryFile in the user-data
  // folder); none: they are known until set control stops.
  std::optional<std::filesystem::path> devices_file;
  int osc_port = 9000;                         // 0: any free port (tests)
  std::optional<int> osc_tcp_port;             // none: the number the UDP server listens on
  std::optional<std::string> multicast_group;  // an IPv4 multicast group; none: no group
  int multicast_port = 9001;
  int http_port = 9080;
  // The control page's files for the HTTP server to give at "/" (none: no page).
  std::function<std::optional<std::string>(std::string_view key)> page_files;
  // What the screen shows, as the shot log describes it (null until the page has drawn the
  // plate), served at GET /drawn.
  std::function<nlohmann::json()> drawn;
  // Publish the station and find the others through the system's avahi-daemon.
  bool discovery = true;
};

}  // namespace quillora::control
