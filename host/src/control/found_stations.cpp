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

std::vector<std::string> device_txt(std::string_view hub, unsigned osc_port, unsigned http_port, std::string_view device) {
  return {"app=quillora", "via=" + std::string(hub), "osc=" + std::to_string(osc_port), "http=" + std::to_string(http_port),
          "path=/plates/" + std::string(device)};
}

std::optional<FoundStation> read_found(std::string_view name, std::string_view address, unsigned http_port,
                                     const std::vector<std::string>& txt, bool own) {
  const bool literal = std::all_of(address.begin(), address.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':'; });
  if (!valid_station_name(name) || address.empty() || address.size() > 45 || !literal || http_port == 0 || http_port > 65535) return std::nullopt;
  if (std::find(txt.begin(), txt.end(), "app=quillora") == txt.end()) return std::nullopt;
  FoundStation station{std::string(name), std::string(address), 0, http_port, own};
  for (const std::string& record : txt) {
    if (record.starts_with("osc=")) station.osc_port = port_value(std::string_view(record).substr(4)).value_or(0);
    if (record.starts_with("via=")) {
      if (!valid_station_name(std::string_view(record).substr(4))) return std::nullopt;
      station.via = record.substr(4);
    }
  }
  return station;
}

bool add_found(std::vector<FoundStation>& found, FoundStation station) {
  const auto same = std::find_if(found.begin(), found.end(), [&](const FoundStation& p) { return p.record() == station.record(); });
  if (same != found.end()) {
    if (*same == station) return false;
    *same = std::move(station);
    return true;
  }
  const auto at = std::upper_bound(found.begin(), found.end(), station, [](const FoundStation& a, const FoundStation& b) { return a.name < b.name; });
  found.insert(at, std::move(station));
  return true;
}

bool remove_found(std::vector<FoundStation>& found, const ServiceRecord& record) {
  return std::erase_if(found, [&](const FoundStation& p) { return p.record() == record; }) != 0;
}

std::string station_line(const FoundStation& station) {
  if (!station.via.empty()) return station.name + " via " + station.via;
  return station.name + " " + station.address + " osc " + (station.osc_port != 0 ? std::to_string(station.osc_port) : "?") + " http " +
         std::to_string(station.http_port);
}

std::vector<FoundStation> listing_order(const std::vector<FoundStation>& found) {
  std::vector<FoundStation> ordered;
  for (const FoundStation& station : found) {
    if (!station.via.empty()) continue;
    ordered.push_back(station);
    for (const FoundStation& device : found) {
      if (device.via == station.name) ordered.push_back(device);
    }
  }
  for (const FoundStation& device : found) {
    const bool placed = std::any_of(ordered.begin(), ordered.end(), [&](const FoundStation& p) { return p.via.empty() && p.name == device.via; });
    if (!device.via.empty() && !placed) ordered.push_back(device);
  }
  return ordered;
}

nlohmann::json stations_json(std::string_view self_name, const std::vector<FoundStation>& found) {
  nlohmann::json stations = nlohmann::json::array();
  for (const FoundStation& station : found) {
    stations.push_back({{"name", station.name},
                        {"address", station.address},
                        {"osc-port", station.osc_port},
                        {"http-port", station.http_port},
                        {"self", station.own}});
  }
  return {{"self", self_name}, {"plates", std::move(stations)}};
}

std::vector<std::string> station_origins(const std::vector<FoundStation>& found) {
  std::vector<std::string> origins;
  for (const FoundStation& station : found) {
    if (station.own || station.address.empty() || station.http_port == 0) continue;
    const bool v6 = station.address.find(':') != std::string::npos;
    origins.push_back("http://" + (v6 ? "[" + station.address + "]" : station.address) + ":" + std::to_string(station.http_port));
  }
  return origins;
}

}  // namespace quillora::control
