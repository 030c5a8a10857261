#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Who may ask this plate anything over HTTP: a request must name one of this machine's own
// host names or addresses in `Host` (a foreign name is a DNS-rebinding page), come from no
// page or this plate's own (`Origin`), carry the plate's key, and stay under the body limit.
namespace quillora::control {

struct HttpPolicy {
  std::string key;                     // 64 lower-case hex digits
  std::vector<std::string> host_names;  // "localhost", "<name>.local", ... (any case)
  std::vector<std::string> addresses;   // this machine's address literals
  unsigned port = 0;
  std::size_t max_body = 16 * 1024;
};

// What the request says about itself; a header left out is nullopt.
struct HttpRequestFacts {
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> authorization;
  std::size_t body_size = 0;
};

struct HttpRefusal {
  unsigned status;
  std::string message;  // never holds the key nor what was sent as one
};

std::optional<HttpRefusal> check_request(const HttpPolicy& policy, const HttpRequestFacts& request);

// Equal texts in a time that does not depend on where they differ.
bool same_key(std::string_view expected, std::string_view given);

}  // namespace quillora::control
