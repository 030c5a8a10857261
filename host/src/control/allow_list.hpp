#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The networks whose senders may control this plate without a key (OSC has none), written
// as CIDR ranges: "192.168.1.0/24,fd00::/8". A bare address is a range of one.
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

 private:
  struct Range {
    int family;  // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> bytes;
    int prefix;  // bits
  };
  bool allows(int family, const std::uint8_t* bytes) const;

  std::vector<Range> ranges_;
};

}  // namespace quillora::control
