#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The networks whose senders may control this station without a key (OSC has none), written
// as CIDR ranges: "192.168.1.0/24,fd00::/8". A bare address is a range of one. The list is
// the whole of who may send: naming networks leaves this computer out unless it names
// 127.0.0.1 or ::1 too, so that a station can be kept from the programs beside it.
namespace quillora::control {

class AllowList {
 public:
  // The default: this computer only (127.0.0.0/8 and ::1).
  static AllowList loopback();

  // Comma-separated ranges; an error names the range that is not one.
  static std::variant<AllowList, std::string> parse(std::string_view ranges);

  // An IPv4 sender seen through an IPv6 socket (::ffff:a.b.c.d) counts as IPv4.
  bool allows(const sockaddr* address, socklen_t length) const;
  bool allows(std::string_view address) const;  // an address literal, as inet_pton reads it
  // Whether every range lies on this computer's loopback: the servers then listen there alone.
  bool this_computer_only() const;

 private:
  struct Range {
    int family;  // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> bytes;
    int prefix;  // bits
  };
  bool allows(int family, const std::uint8_t* bytes) const;

  std::vector<Range> ranges_;
};

// Why a sender the list does not allow is refused, for its refusal line; a sender on this
// computer is told how to let it in.
std::string_view sender_refusal(const sockaddr* address, socklen_t length);

}  // namespace quillora::control
