#include "control/signing.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>

namespace quillora::control {
namespace {

constexpr std::uint64_t kMaxCounter = (std::uint64_t{1} << 53) - 1;

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

Digest sha256(std::string_view data) {
  const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(data.data()), static_cast<gssize>(data.size()));
  Digest digest{};
  gsize length = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &length);
  return digest;
}

Digest hmac_sha256(std::span<const std::uint8_t> key, std::string_view message) {
  const std::unique_ptr<GHmac, decltype(&g_hmac_unref)> hmac(g_hmac_new(G_CHECKSUM_SHA256, key.data(), key.size()), &g_hmac_unref);
  g_hmac_update(hmac.get(), reinterpret_cast<const guchar*>(message.data()), static_cast<gssize>(message.size()));
  Digest digest{};
  gsize length = digest.size();
  g_hmac_get_digest(hmac.get(), digest.data(), &length);
  return digest;
}

Digest hmac_sha256(std::string_view key, std::string_view message) {
  return hmac_sha256(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()), message);
}

std::string hex(const Digest& digest) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

std::optional<Digest> read_hex(std::string_view text) {
  Digest digest{};
  if (text.size() != 2 * digest.size()) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = digit_value(text[2 * i]);
    const int low = digit_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

bool same_digest(const Digest& a, const Digest& b) {
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

Digest page_key(std::string_view key) { return hmac_sha256(key, "quillora control page"); }

Digest session_key(const Digest& page_key, std::string_view client_nonce, std::string_view server_nonce) {
  return hmac_sha256(page_key, "session\n" + std::string(client_nonce) + "\n" + std::string(server_nonce));
}

Digest station_proof(const Digest& session_key, std::string_view host) { return hmac_sha256(session_key, "plate\n" + std::string(host)); }

Digest request_mac(const Digest& session_key, const SignedRequest& request) {
  std::string message;
  message.append(request.method).append("\n").append(request.host).append("\n").append(request.path).append("\n");
  message.append(std::to_string(request.counter)).append("\n").append(hex(sha256(request.body)));
  return hmac_sha256(session_key, message);
}

Digest answer_proof(const Digest& session_key, std::uint64_t counter, unsigned status, std::string_view body) {
  return hmac_sha256(session_key, "answer\n" + std::to_string(counter) + "\n" + std::to_string(status) + "\n" + hex(sha256(body)));
}

std::optional<Signature> read_signature(std::string_view token) {
  const auto first = token.find('.');
  const auto last = token.rfind('.');
  if (first == std::string_view::npos || first == last) return std::nullopt;
  const std::string_view session = token.substr(0, first);
  const std::string_view counter = token.substr(first + 1, last - first - 1);
  const auto session_bytes = read_hex(session);
  const auto mac = read_hex(token.substr(last + 1));
  if (!session_bytes || !mac || counter.empty() || counter.size() > 16 || counter.front() == '0') return std::nullopt;
  Signature signature{hex(*session_bytes), 0, *mac};
  const auto [end, error] = std::from_chars(counter.data(), counter.data() + counter.size(), signature.counter);
  if (error != std::errc() || end != counter.data() + counter.size() || signature.counter > kMaxCounter) return std::nullopt;
  return signature;
}

std::optional<Signature> signature_from_authorization(std::string_view header) {
  if (!header.starts_with(kSignedScheme)) return std::nullopt;
  return read_signature(trimmed(header.substr(kSignedScheme.size())));
}

std::optional<Signature> signature_from_protocols(std::string_view header) {
  while (!header.empty()) {
    const auto comma = header.find(',');
    const std::string_view protocol = trimmed(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    if (protocol.starts_with(kSignedProtocol)) return read_signature(protocol.substr(kSignedProtocol.size()));
  }
  return std::nullopt;
}

std::optional<std::string> read_session_request(std::string_view body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object() || json.size() != 1 || !json.contains("nonce") || !json["nonce"].is_string()) return std::nullopt;
  const auto nonce = read_hex(json["nonce"].get_ref<const std::string&>());
  if (!nonce) return std::nullopt;
  return hex(*nonce);
}

}  // namespace quillora::control
