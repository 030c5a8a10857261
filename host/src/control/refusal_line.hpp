#pragma once

#include <string>
#include <string_view>

namespace quillora::control {

// A stderr line about a refused request, safe to print whatever the peer sent: control
// characters and bytes outside printable ASCII are written as \xNN, and the line is cut
// after a few hundred characters.
std::string refusal_line(std::string_view peer, std::string_view message);

}  // namespace quillora::control
