#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/table.hpp"

namespace quillora::content {

struct Response {
  int status = 200;
  std::string content_type;
  // Every header to send, Content-Type and Access-Control-Allow-Origin included.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The one diagnostic line (no newline) for the standard error stream, when a request
  // missed its own key and went to the fallbacks.
  std::optional<std::string> diagnostic;
};

// Answers a request for an address of the content origin from the given table: the key of
// the request name, then name + ".html" (announced by the diagnostic line), then
// name + "/index.html", then "/index.html". Pages are served as valid UTF-8. Only the
// address is looked at; method, headers and body play no part.
Response handle_request(std::string_view address, const Table& table);

// The same over the table compiled into the program (library quillora_content_table).
Response handle_request(std::string_view address);

}  // namespace quillora::content
