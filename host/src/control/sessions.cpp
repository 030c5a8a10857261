#include "control/sessions.hpp"

#include <algorithm>

namespace quillora::control {

Sessions::Sessions(std::string_view key) : page_key_(page_key(key)) {}

void Sessions::forget_idle(Clock::time_point now) {
  std::erase_if(sessions_, [&](const auto& entry) { return now - entry.second.used > kIdle; });
}

Sessions::Opened Sessions::open(std::string_view client_nonce, std::string server_nonce, std::string_view host, Clock::time_point now) {
  forget_idle(now);
  if (sessions_.size() >= kMaxSessions) {
    const auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    sessions_.erase(oldest);
  }
  const Digest key = session_key(page_key_, client_nonce, server_nonce);
  sessions_[server_nonce] = Session{key, now, 0, 0};
  return {std::move(server_nonce), station_proof(key, host)};
}

bool Sessions::known(const Signature& signature, Clock::time_point now) const {
  const auto found = sessions_.find(signature.session);
  return found != sessions_.end() && now - found->second.used <= kIdle;
}

std::variant<Digest, HttpRefusal> Sessions::check(const Signature& signature, const SignedRequest& request, Clock::time_point now) {
  forget_idle(now);
  const auto found = sessions_.find(signature.session);
  if (found == sessions_.end()) return HttpRefusal{401, "unknown or expired session"};
  Session& session = found->second;
  SignedRequest named = request;
  named.counter = signature.counter;
  if (!same_digest(request_mac(session.key, named), signature.mac)) return HttpRefusal{401, "wrong signature"};
  const std::uint64_t counter = signature.counter;
  if (counter > session.highest) {
    const std::uint64_t ahead = counter - session.highest;
    session.seen = ahead >= kWindow ? 0 : session.seen << ahead;
    session.seen |= 1;
    session.highest = counter;
  } else {
    const std::uint64_t behind = session.highest - counter;
    if (behind >= kWindow) return HttpRefusal{401, "counter too old"};
    const std::uint64_t bit = std::uint64_t{1} << behind;
    if ((session.seen & bit) != 0) return HttpRefusal{401, "counter used before"};
    session.seen |= bit;
  }
  session.used = now;
  return session.key;
}

}  // namespace quillora::control
