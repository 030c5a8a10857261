#include "control/found_stations.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "control/osc_address.hpp"

namespace quillora::control {

namespace {

std::optional<unsigned> port_value(std::string_view text) {
  unsigned port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

std::vector<std::string> service_txt(unsigned osc_port, unsigned http_port) {
  return {"app=quillora", "osc=" + std::to_string(osc_port), "http=" + std::to_string(http_port), "path=/"};
}

std::optional<FoundPlate> read_found(std::string_view name, std::string_view address, unsigned http_port,
                                     const std::vector<std::string>& txt, bool own) {
  const bool literal = std::all_of(address.begin(), address.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':'; });
  if (!valid_plate_name(name) || address.empty() || address.size() > 45 || !literal || http_port == 0 || http_port > 65535) return std::nullopt;
  if (std::find(txt.begin(), txt.end(), "app=quillora") == txt.end()) return std::nullopt;
  FoundPlate plate{std::string(name), std::string(address), 0, http_port, own};
  for (const std::string& record : txt) {
    if (record.starts_with("osc=")) plate.osc_port = port_value(std::string_view(record).substr(4)).value_or(0);
  }
  return plate;
}

bool add_found(std::vector<FoundPlate>& found, FoundPlate plate) {
  const auto same = std::find_if(found.begin(), found.end(), [&](const FoundPlate& p) { return p.record() == plate.record(); });
  if (same != found.end()) {
    if (*same == plate) return false;
    *same = std::move(plate);
    return true;
  }
  const auto at = std::upper_bound(found.begin(), found.end(), plate, [](const FoundPlate& a, const FoundPlate& b) { return a.name < b.name; });
  found.insert(at, std::move(plate));
  return true;
}

bool remove_found(std::vector<FoundPlate>& found, const ServiceRecord& record) {
  return std::erase_if(found, [&](const FoundPlate& p) { return p.record() == record; }) != 0;
}

std::string plate_line(const FoundPlate& plate) {
  return plate.name + " " + plate.address + " osc " + (plate.osc_port != 0 ? std::to_string(plate.osc_port) : "?") + " http " +
         std::to_string(plate.http_port);
}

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
