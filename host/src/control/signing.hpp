#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// How the control page and the stations prove to each other that they hold the set's key
// without it ever crossing the network. Every MAC is HMAC-SHA256; texts are joined by "\n";
// digests and nonces travel as 64 lower-case hex digits.
//   page key       HMAC(key as its 64-character text, "quillora control page")
//   session key    HMAC(page key, "session\n" <client nonce> "\n" <server nonce>)
//   station proof  HMAC(session key, "plate\n" <Host>)       what POST /session answers
//   request MAC    HMAC(session key, <method> "\n" <Host> "\n" <path> "\n" <counter> "\n" <SHA-256 of the body>)
//   answer proof   HMAC(session key, "answer\n" <counter> "\n" <status> "\n" <SHA-256 of the answer's body>)
// A signed request says "Authorization: Quillora <session>.<counter>.<request MAC>" (on a
// WebSocket, the offered protocol "quillora-auth.<session>.<counter>.<request MAC>"), where
// the session is the server nonce; its answer carries the answer proof as "Quillora-Proof".
namespace quillora::control {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::string_view data);
Digest hmac_sha256(std::span<const std::uint8_t> key, std::string_view message);
Digest hmac_sha256(std::string_view key, std::string_view message);

std::string hex(const Digest& digest);
// 64 hex digits (either case) as the 32 bytes they write; nothing for anything else.
std::optional<Digest> read_hex(std::string_view text);

// Equal digests in a time that does not depend on where they differ.
bool same_digest(const Digest& a, const Digest& b);

Digest page_key(std::string_view key);
Digest session_key(const Digest& page_key, std::string_view client_nonce, std::string_view server_nonce);
Digest station_proof(const Digest& session_key, std::string_view host);

struct SignedRequest {
  std::string_view method, host, path;
  std::uint64_t counter = 0;
  std::string_view body;
};
Digest request_mac(const Digest& session_key, const SignedRequest& request);
Digest answer_proof(const Digest& session_key, std::uint64_t counter, unsigned status, std::string_view body);

// "<session>.<counter>.<mac>" read: the session and MAC as 64 hex digits, the counter a
// decimal from 1 to 2^53 - 1 without leading zeros (what a page's number holds exactly).
struct Signature {
  std::string session;  // lower case
  std::uint64_t counter = 0;
  Digest mac{};
};
std::optional<Signature> read_signature(std::string_view token);

inline constexpr std::string_view kSignedScheme = "Quillora ";
inline constexpr std::string_view kSignedProtocol = "quillora-auth.";
inline constexpr std::string_view kProofHeader = "Quillora-Proof";

// The signature of an Authorization header in the signed scheme, or of the first offered
// WebSocket protocol that carries one.
std::optional<Signature> signature_from_authorization(std::string_view header);
std::optional<Signature> signature_from_protocols(std::string_view header);

// The client nonce of a POST /session body {"nonce": "<64 hex digits>"}, in lower case.
std::optional<std::string> read_session_request(std::string_view body);

}  // namespace quillora::control
