#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/signing.hpp"

// Who may ask this station anything over HTTP: a request must name one of this machine's own
// address literals or "localhost" in `Host` (a foreign name is a DNS-rebinding page, and a
// ".local" name is whoever answers for it on the network), come from no page, this station's
// own or a proven station's control page (`Origin`), carry the station's key as a Bearer header
// or a signature (control/signing.hpp, checked against control::Sessions once the body is
// in), and stay under the body limit.
namespace quillora::control {

struct HttpPolicy {
  std::string key;                     // 64 lower-case hex digits
  std::vector<std::string> host_names;  // "localhost" (any case): names the resolver keeps on this machine
  std::vector<std::string> addresses;   // this machine's address literals
  unsigned port = 0;
  std::size_t max_body = 16 * 1024;
  // "http://host:port" of the stations found on the network that proved they hold the key:
  // their control pages may ask too, signed or with the key like any other request.
  std::vector<std::string> station_origins;
};

// What the request says about itself; a header left out is nullopt.
struct HttpRequestFacts {
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> authorization;
  std::size_t body_size = 0;
  // A browser cannot put a header on a WebSocket: there a signature may come as an offered
  // protocol "quillora-auth.<signature>" (Sec-WebSocket-Protocol) instead.
  std::optional<std::string_view> websocket_protocols;
  // False for what anyone may read: the control page's own files and a CORS preflight.
  bool needs_key = true;
};

struct HttpRefusal {
  unsigned status;
  std::string message;  // never holds the key nor what was sent as one
};

std::optional<HttpRefusal> check_request(const HttpPolicy& policy, const HttpRequestFacts& request);

// Whether a page of this origin may ask (and read the answers): this station's own or a proven
// station's.
bool allowed_origin(const HttpPolicy& policy, std::string_view origin);

// The signature a request carries: in its Authorization header, or where it has none, among
// the protocols its WebSocket offers.
std::optional<Signature> signature_of(const HttpRequestFacts& request);

// The protocol a WebSocket client of this station offers beside its signature, and the one
// chosen.
inline constexpr std::string_view kWebSocketProtocol = "quillora";

// Equal texts in a time that does not depend on where they differ.
bool same_key(std::string_view expected, std::string_view given);

}  // namespace quillora::control
