#include "control/http_policy.hpp"

#include <algorithm>
#include <cctype>

namespace quillora::control {
namespace {

bool same_text_any_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

struct Authority {
  std::string_view host;  // without the brackets of an IPv6 literal
  std::optional<std::string_view> port;
};

// "name", "name:port", "1.2.3.4:port", "[::1]:port"; nothing for anything else.
std::optional<Authority> authority(std::string_view text) {
  Authority parsed;
  std::string_view rest;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parsed.host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
  } else {
    const auto colon = text.find(':');
    parsed.host = text.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
  }
  if (!rest.empty()) {
    if (rest[0] != ':') return std::nullopt;
    const std::string_view port = rest.substr(1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    parsed.port = port;
  }
  if (parsed.host.empty()) return std::nullopt;
  return parsed;
}

bool ours(const HttpPolicy& policy, std::string_view host) {
  const auto same = [&](const std::string& name) { return same_text_any_case(name, host); };
  return std::any_of(policy.host_names.begin(), policy.host_names.end(), same) ||
         std::any_of(policy.addresses.begin(), policy.addresses.end(), same);
}

bool our_origin(const HttpPolicy& policy, std::string_view origin) {
  constexpr std::string_view kScheme = "http://";
  if (!origin.starts_with(kScheme)) return false;
  const auto parsed = authority(origin.substr(kScheme.size()));
  if (!parsed || !ours(policy, parsed->host)) return false;
  const std::string port = parsed->port ? std::string(*parsed->port) : "80";
  return port == std::to_string(policy.port);
}

}  // namespace

bool allowed_origin(const HttpPolicy& policy, std::string_view origin) {
  return our_origin(policy, origin) || std::any_of(policy.station_origins.begin(), policy.station_origins.end(),
                                                   [&](const std::string& peer) { return same_text_any_case(peer, origin); });
}

std::optional<Signature> signature_of(const HttpRequestFacts& request) {
  if (request.authorization) return signature_from_authorization(*request.authorization);
  if (request.websocket_protocols) return signature_from_protocols(*request.websocket_protocols);
  return std::nullopt;
}

bool same_key(std::string_view expected, std::string_view given) {
  unsigned char difference = expected.size() == given.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char other = i < given.size() ? given[i] : 0;
    difference |= static_cast<unsigned char>(expected[i] ^ other);
  }
  return difference == 0;
}

std::optional<HttpRefusal> check_request(const HttpPolicy& policy, const HttpRequestFacts& request) {
  const auto host = request.host ? authority(*request.host) : std::nullopt;
  if (!host || !ours(policy, host->host)) return HttpRefusal{403, "Host is not this plate"};
  if (request.origin && !allowed_origin(policy, *request.origin)) return HttpRefusal{403, "Origin is not this plate"};
  if (request.needs_key) {
    constexpr std::string_view kBearer = "Bearer ";
    const bool bearer = request.authorization && request.authorization->starts_with(kBearer);
    if (!bearer && !signature_of(request)) {
      return HttpRefusal{401, request.authorization || request.websocket_protocols ? "no key nor signature" : "key missing"};
    }
    if (bearer && (policy.key.empty() || !same_key(policy.key, request.authorization->substr(kBearer.size())))) {
      return HttpRefusal{401, "wrong key"};
    }
  }
  if (request.body_size > policy.max_body) return HttpRefusal{413, "body larger than " + std::to_string(policy.max_body) + " bytes"};
  return std::nullopt;
}

}  // namespace quillora::control
