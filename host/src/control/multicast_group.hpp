#pragma once

#include <string_view>

namespace quillora::control {

// Whether `group` is an IPv4 multicast address (224.0.0.0/4) written as inet_pton reads it:
// the group stations may join so that one packet reaches all of them.
bool valid_multicast_group(std::string_view group);

}  // namespace quillora::control
