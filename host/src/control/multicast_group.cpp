#include "control/multicast_group.hpp"

#include <arpa/inet.h>

#include <string>

namespace quillora::control {

bool valid_multicast_group(std::string_view group) {
  in_addr address{};
  if (inet_pton(AF_INET, std::string(group).c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 28) == 0xe;
}

}  // namespace quillora::control
