#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who may ask this plate anything over HTTP: a request must name one of this machine's own
// host names or addresses in `Host` (a foreign name is a DNS-rebinding page), come from no
// page, this plate's own or another plate's control page (`Origin`), carry the plate's key,
// and stay under the body limit.
namespace quillora::control {

struct HttpPolicy {
  std::string key;                     // 64 lower-case hex digits
  std::vector<std::string> host_names;  // "localhost", "<name>.local", ... (any case)
  std::vector<std::string> addresses;   // this machine's address literals
  unsigned port = 0;
  std::size_t max_body = 16 * 1024;
  // "http://host:port" of the plates found on the network: their control pages may ask too,
  // with the key like any other request.
  std::vector<std::string> peer_origins;
};

// What the request says about itself; a header left out is nullopt.
struct HttpRequestFacts {
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> authorization;
  std::size_t body_size = 0;
  // A browser cannot put a header on a WebSocket: there the key may come as an offered
  // protocol "quillora-key.<key>" (Sec-WebSocket-Protocol) instead.
  std::optional<std::string_view> websocket_protocols;
  // False for what anyone may read: the control page's own files and a CORS preflight.
  bool needs_key = true;
};

struct HttpRefusal {
  unsigned status;
  std::string message;  // never holds the key nor what was sent as one
};

std::optional<HttpRefusal> check_request(const HttpPolicy& policy, const HttpRequestFacts& request);

// Whether a page of this origin may ask (and read the answers): this plate's own or a peer's.
bool allowed_origin(const HttpPolicy& policy, std::string_view origin);

// The key offered among the protocols of a Sec-WebSocket-Protocol header, if any.
std::optional<std::string_view> key_from_protocols(std::string_view header);

// The protocol a WebSocket client of this plate offers beside its key, and the one chosen.
inline constexpr std::string_view kWebSocketProtocol = "quillora";

// Equal texts in a time that does not depend on where they differ.
bool same_key(std::string_view expected, std::string_view given);

}  // namespace quillora::control
