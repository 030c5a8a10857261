#pragma once

#include <string>
#include <string_view>

namespace quillora::app {

// A text as error messages name what was given: between single quotes, as it stands.
std::string in_quotes(std::string_view text);

}  // namespace quillora::app
