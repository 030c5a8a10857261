#include "control/station_proofs.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quillora::control {
namespace {

std::string where(const FoundPlate& plate) { return plate.address + " " + std::to_string(plate.http_port); }

}  // namespace

std::vector<FoundPlate> PeerProofs::due(const std::vector<FoundPlate>& found, Clock::time_point now) {
  std::erase_if(proofs_, [&](const auto& entry) {
    return std::none_of(found.begin(), found.end(), [&](const FoundPlate& plate) { return !plate.own && where(plate) == entry.first; });
  });
  std::vector<FoundPlate> ask;
  for (const FoundPlate& plate : found) {
    if (plate.own || plate.http_port == 0) continue;
    Proof& proof = proofs_[where(plate)];
    const bool waiting = proof.asked && now - *proof.asked < kAnswerLimit;
    const auto again = proof.proven ? kRecheck : kRetry;
    if (waiting || (!proof.asked && proof.checked && now - *proof.checked < again)) continue;
    if (std::any_of(ask.begin(), ask.end(), [&](const FoundPlate& other) { return where(other) == where(plate); })) continue;
    proof.asked = now;
    ask.push_back(plate);
  }
  return ask;
}

void PeerProofs::record(const FoundPlate& plate, bool proven, Clock::time_point now) {
  const auto found = proofs_.find(where(plate));
  if (found == proofs_.end()) return;  // no longer found while it was asked
  found->second = Proof{proven, std::nullopt, now};
}

bool PeerProofs::proven(const FoundPlate& plate) const {
  const auto found = proofs_.find(where(plate));
  return found != proofs_.end() && found->second.proven;
}

std::vector<std::string> proven_peer_origins(const std::vector<FoundPlate>& found, const PeerProofs& proofs) {
  std::vector<FoundPlate> proven;
  std::copy_if(found.begin(), found.end(), std::back_inserter(proven), [&](const FoundPlate& plate) { return proofs.proven(plate); });
  return peer_origins(proven);
}

nlohmann::json plates_with_proofs(std::string_view self_name, const std::vector<FoundPlate>& found, const PeerProofs& proofs) {
  nlohmann::json answer = plates_json(self_name, found);
  for (std::size_t i = 0; i < found.size(); ++i) answer["plates"][i]["proven"] = found[i].own || proofs.proven(found[i]);
  return answer;
}

}  // namespace quillora::control
