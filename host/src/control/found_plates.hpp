#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

// The plates found on the network, as the control page reads them (GET /plates) and as the
// HTTP server lets their control pages ask.
namespace quillora::control {

struct FoundPlate {
  std::string name;
  std::string address;  // a literal, IPv6 without brackets
  unsigned osc_port = 0;
  unsigned http_port = 0;
  bool own = false;  // this plate itself, seen on the network
  friend bool operator==(const FoundPlate&, const FoundPlate&) = default;
};

// {"self": name, "plates": [{"name", "address", "osc-port", "http-port", "self"}, ...]}
nlohmann::json plates_json(std::string_view self_name, const std::vector<FoundPlate>& found);

// "http://address:port" of every other plate, the form a browser gives its pages' Origin.
std::vector<std::string> peer_origins(const std::vector<FoundPlate>& found);

}  // namespace quillora::control
