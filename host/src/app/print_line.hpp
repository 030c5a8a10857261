#pragma once

#include <string_view>

namespace quillora::app {

// Writes one diagnostic line to the standard error stream at once.
void print_line(std::string_view line);

}  // namespace quillora::app
