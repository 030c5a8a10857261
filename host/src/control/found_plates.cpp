#include "control/found_plates.hpp"

#include <nlohmann/json.hpp>

namespace quillora::control {

nlohmann::json plates_json(std::string_view self_name, const std::vector<FoundPlate>& found) {
  nlohmann::json plates = nlohmann::json::array();
  for (const FoundPlate& plate : found) {
    plates.push_back({{"name", plate.name},
                      {"address", plate.address},
                      {"osc-port", plate.osc_port},
                      {"http-port", plate.http_port},
                      {"self", plate.own}});
  }
  return {{"self", self_name}, {"plates", std::move(plates)}};
}

std::vector<std::string> peer_origins(const std::vector<FoundPlate>& found) {
  std::vector<std::string> origins;
  for (const FoundPlate& plate : found) {
    if (plate.own || plate.address.empty() || plate.http_port == 0) continue;
    const bool v6 = plate.address.find(':') != std::string::npos;
    origins.push_back("http://" + (v6 ? "[" + plate.address + "]" : plate.address) + ":" + std::to_string(plate.http_port));
  }
  return origins;
}

}  // namespace quillora::control
