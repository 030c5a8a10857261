#include "app/print_line.hpp"

#include <cstdio>

namespace quillora::app {

void print_line(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace quillora::app
