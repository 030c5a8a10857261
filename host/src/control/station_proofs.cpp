#include "control/station_proofs.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quillora::control {
namespace {

std::string where(const FoundStation& station) { return station.address + " " + std::to_string(station.http_port); }

}  // namespace

std::vector<FoundStation> StationProofs::due(const std::vector<FoundStation>& found, Clock::time_point now) {
  std::erase_if(proofs_, [&](const auto& entry) {
    return std::none_of(found.begin(), found.end(), [&](const FoundStation& station) { return !station.own && where(station) == entry.first; });
  });
  std::vector<FoundStation> ask;
  for (const FoundStation& station : found) {
    if (station.own || station.http_port == 0) continue;
    Proof& proof = proofs_[where(station)];
    const bool waiting = proof.asked && now - *proof.asked < kAnswerLimit;
    const auto again = proof.proven ? kRecheck : kRetry;
    if (waiting || (!proof.asked && proof.checked && now - *proof.checked < again)) continue;
    if (std::any_of(ask.begin(), ask.end(), [&](const FoundStation& other) { return where(other) == where(station); })) continue;
    proof.asked = now;
    ask.push_back(station);
  }
  return ask;
}

void StationProofs::record(const FoundStation& station, bool proven, Clock::time_point now) {
  const auto found = proofs_.find(where(station));
  if (found == proofs_.end()) return;  // no longer found while it was asked
  found->second = Proof{proven, std::nullopt, now};
}

bool StationProofs::proven(const FoundStation& station) const {
  const auto found = proofs_.find(where(station));
  return found != proofs_.end() && found->second.proven;
}

std::vector<std::string> proven_station_origins(const std::vector<FoundStation>& found, const StationProofs& proofs) {
  std::vector<FoundStation> proven;
  std::copy_if(found.begin(), found.end(), std::back_inserter(proven), [&](const FoundStation& station) { return proofs.proven(station); });
  return station_origins(proven);
}

nlohmann::json stations_with_proofs(std::string_view self_name, const std::vector<FoundStation>& found, const StationProofs& proofs) {
  nlohmann::json answer = stations_json(self_name, found);
  for (std::size_t i = 0; i < found.size(); ++i) answer["plates"][i]["proven"] = found[i].own || proofs.proven(found[i]);
  return answer;
}

}  // namespace quillora::control
