#include "control/allow_list.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "app/in_quotes.hpp"

namespace quillora::control {
namespace {

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool same_prefix(const std::uint8_t* a, const std::uint8_t* b, int bits) {
  const int whole = bits / 8;
  if (std::memcmp(a, b, whole) != 0) return false;
  if (bits % 8 == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xff << (8 - bits % 8));
  return (a[whole] & mask) == (b[whole] & mask);
}

std::string not_a_range(std::string_view range) {
  return app::in_quotes(range) + " is not an address range";
}

}  // namespace

AllowList AllowList::loopback() {
  AllowList list;
  list.ranges_.push_back({AF_INET, {127}, 8});
  Range local{AF_INET6, {}, 128};
  local.bytes[15] = 1;
  list.ranges_.push_back(local);
  return list;
}

std::variant<AllowList, std::string> AllowList::parse(std::string_view ranges) {
  AllowList list;
  while (true) {
    const auto comma = ranges.find(',');
    const std::string_view range = ranges.substr(0, comma);
    const auto slash = range.find('/');
    const std::string address(range.substr(0, slash));
    Range parsed{AF_INET, {}, 32};
    if (inet_pton(AF_INET, address.c_str(), parsed.bytes.data()) != 1) {
      parsed = {AF_INET6, {}, 128};
      if (inet_pton(AF_INET6, address.c_str(), parsed.bytes.data()) != 1) return not_a_range(range);
    }
    if (slash != std::string_view::npos) {
      const std::string_view bits = range.substr(slash + 1);
      int prefix = -1;
      const auto [end, error] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
      if (bits.empty() || bits[0] == '+' || error != std::errc() || end != bits.data() + bits.size() || prefix < 0 ||
          prefix > parsed.prefix) {
        return not_a_range(range);
      }
      parsed.prefix = prefix;
    }
    list.ranges_.push_back(parsed);
    if (comma == std::string_view::npos) break;
    ranges.remove_prefix(comma + 1);
  }
  return list;
}

bool AllowList::allows(int family, const std::uint8_t* bytes) const {
  if (family == AF_INET6 && std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
    family = AF_INET;
    bytes += sizeof kMappedPrefix;
  }
  for (const Range& range : ranges_) {
    if (range.family == family && same_prefix(range.bytes.data(), bytes, range.prefix)) return true;
  }
  return false;
}

bool AllowList::allows(const sockaddr* address, socklen_t length) const {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return allows(AF_INET, reinterpret_cast<const std::uint8_t*>(&v4->sin_addr));
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return allows(AF_INET6, reinterpret_cast<const std::uint8_t*>(&v6->sin6_addr));
  }
  return false;
}

bool AllowList::this_computer_only() const {
  const AllowList loopback = AllowList::loopback();
  return std::all_of(ranges_.begin(), ranges_.end(), [&](const Range& range) {
    return std::any_of(loopback.ranges_.begin(), loopback.ranges_.end(), [&](const Range& local) {
      return range.family == local.family && range.prefix >= local.prefix && same_prefix(range.bytes.data(), local.bytes.data(), local.prefix);
    });
  });
}

std::string_view sender_refusal(const sockaddr* address, socklen_t length) {
  if (AllowList::loopback().allows(address, length)) {
    return "this computer is not in --control-from (name 127.0.0.1 or ::1 there to let it send)";
  }
  return "sender not in --control-from";
}

bool AllowList::allows(std::string_view address) const {
  const std::string text(address);
  std::uint8_t bytes[16] = {};
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return allows(AF_INET, bytes);
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return allows(AF_INET6, bytes);
  return false;
}

}  // namespace quillora::control
