#include "app/in_quotes.hpp"

namespace quillora::app {

std::string in_quotes(std::string_view text) {
  std::string result = "'";
  result.append(text).push_back('\'');
  return result;
}

}  // namespace quillora::app
