#pragma once

#include <string>
#include <string_view>

// The pure rules of the content scheme: from a request address to a request name and a
// key, and from served bytes to a content type.
namespace quillora::content {

// Bytes that are not valid UTF-8 replaced by U+FFFD, one per maximal invalid subpart.
std::string to_valid_utf8(std::string_view bytes);

// "%" followed by two hexadecimal digits becomes that byte; everything else, "+" included,
// stays as it is.
std::string percent_decode(std::string_view text);

// The request name of an address: query and fragment cut off, the path after the origin
// (empty for any other origin), one trailing "/" dropped, percent-decoded to valid UTF-8,
// and the leading "/" dropped; an empty path names "index.html".
std::string request_name(std::string_view address);

// The key for a name: "/" and "\" separate segments, empty and "." segments go, ".."
// segments stay, and the rest is joined with "/" behind a leading "/".
std::string make_key(std::string_view name);

// The content type from the first served bytes (never for a ".svg" name), else from the
// suffix of the request name.
std::string_view content_type(std::string_view name, std::string_view body);

}  // namespace quillora::content
