#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "control/http_policy.hpp"
#include "control/signing.hpp"

// The sessions a station has opened for pages and scripts that proved nothing yet (POST
// /session needs no key): each is a session key both sides derive from the key and two
// nonces, so a session is only of use to whoever holds the key. A signed request names its
// session and a counter, used once: the highest counter seen and the 64 below it are
// remembered, so requests that cross in flight still pass and a replay does not. Sessions
// unused for `kIdle` end; past `kMaxSessions` the one used longest ago goes.
namespace quillora::control {

class Sessions {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxSessions = 64;
  static constexpr std::chrono::minutes kIdle{10};
  static constexpr std::uint64_t kWindow = 64;

  explicit Sessions(std::string_view key);

  struct Opened {
    std::string session;  // the server nonce
    Digest proof;         // station_proof for the Host it was asked under
  };
  // A session for a client nonce, asked under `host` (the request's Host header).
  Opened open(std::string_view client_nonce, std::string server_nonce, std::string_view host, Clock::time_point now);

  // Whether a signature names a live session: checked before a body is read.
  bool known(const Signature& signature, Clock::time_point now) const;

  // The session key of a request whose MAC is right and whose counter is new; its counter is
  // then used. A refusal is 401 and says why without anything secret.
  std::variant<Digest, HttpRefusal> check(const Signature& signature, const SignedRequest& request, Clock::time_point now);

 private:
  struct Session {
    Digest key{};
    Clock::time_point used;
    std::uint64_t highest = 0;
    std::uint64_t seen = 0;  // bit i: counter highest - i was used
  };
  void forget_idle(Clock::time_point now);

  Digest page_key_;
  std::map<std::string, Session, std::less<>> sessions_;
};

}  // namespace quillora::control
