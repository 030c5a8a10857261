#pragma once

#include <string_view>

namespace quillora::content {

// The private origin the web view loads every page, script, picture and font from.
// WebKitGTK cannot serve https itself, so the origin is a scheme of our own with a host
// in the reserved .localhost domain; it stays one constant so another backend can swap it.
inline constexpr std::string_view kScheme = "quillora";
inline constexpr std::string_view kOrigin = "quillora://quillora.localhost";

}  // namespace quillora::content
