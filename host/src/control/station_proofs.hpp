#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/found_stations.hpp"

// What this station has proven of the stations discovery found: anyone on the network may
// announce a station, so a found station's control page is let in (station_origins) only once
// the station at that address and port has answered a session with the proof that it holds this
// set's key. Proofs are kept by address and port: a station that moves is proven again, and so
// is every station from time to time.
namespace quillora::control {

class StationProofs {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kRecheck{120};  // a proven station, again
  static constexpr std::chrono::seconds kRetry{3};       // one that could not prove it, again
  static constexpr std::chrono::seconds kAnswerLimit{10};

  // The found stations to ask now (never this station itself), each marked as being asked;
  // the proofs of stations no longer found are forgotten.
  std::vector<FoundStation> due(const std::vector<FoundStation>& found, Clock::time_point now);
  void record(const FoundStation& station, bool proven, Clock::time_point now);
  bool proven(const FoundStation& station) const;

 private:
  struct Proof {
    bool proven = false;
    std::optional<Clock::time_point> asked;  // while an answer is awaited
    std::optional<Clock::time_point> checked;
  };
  std::map<std::string, Proof, std::less<>> proofs_;  // by "address port"
};

// The origins of the found stations this one has proven (control::station_origins of those).
std::vector<std::string> proven_station_origins(const std::vector<FoundStation>& found, const StationProofs& proofs);

// control::stations_json with "proven" on each station: whether this station has proven it
// holds this set's key (this station itself is).
nlohmann::json stations_with_proofs(std::string_view self_name, const std::vector<FoundStation>& found, const StationProofs& proofs);

}  // namespace quillora::control
