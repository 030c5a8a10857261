#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/found_stations.hpp"

// What this plate has proven of the plates discovery found: anyone on the network may
// announce a plate, so a found plate's control page is let in (peer_origins) only once the
// plate at that address and port has answered a session with the proof that it holds this
// set's key. Proofs are kept by address and port: a plate that moves is proven again, and so
// is every plate from time to time.
namespace quillora::control {

class PeerProofs {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kRecheck{120};  // a proven plate, again
  static constexpr std::chrono::seconds kRetry{3};       // one that could not prove it, again
  static constexpr std::chrono::seconds kAnswerLimit{10};

  // The found plates to ask now (never this plate itself), each marked as being asked;
  // the proofs of plates no longer found are forgotten.
  std::vector<FoundPlate> due(const std::vector<FoundPlate>& found, Clock::time_point now);
  void record(const FoundPlate& plate, bool proven, Clock::time_point now);
  bool proven(const FoundPlate& plate) const;

 private:
  struct Proof {
    bool proven = false;
    std::optional<Clock::time_point> asked;  // while an answer is awaited
    std::optional<Clock::time_point> checked;
  };
  std::map<std::string, Proof, std::less<>> proofs_;  // by "address port"
};

// The origins of the found plates this plate has proven (control::peer_origins of those).
std::vector<std::string> proven_peer_origins(const std::vector<FoundPlate>& found, const PeerProofs& proofs);

// control::plates_json with "proven" on each plate: whether this plate has proven it holds
// this set's key (this plate itself is).
nlohmann::json plates_with_proofs(std::string_view self_name, const std::vector<FoundPlate>& found, const PeerProofs& proofs);

}  // namespace quillora::control
