#include "content/request_handler.hpp"

#include <cstdio>

#include "content/origin.hpp"
#include "content/rules.hpp"

namespace quillora::content {
namespace {

// A request name comes from the address and may hold control characters (a decoded %0A,
// say); they are written escaped so the diagnostic stays one line.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      out.append(escaped);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

Response handle_request(std::string_view address, const Table& table) {
  Response response;
  const std::string name = request_name(address);

  std::string answered = make_key(name);
  std::optional<std::string> body = lookup(table, answered);
  if (!body) {
    response.diagnostic = printable(name) + " not found; fallback to " + printable(name) + ".html";
    for (std::string candidate : {make_key(name + ".html"), make_key(name + "/index.html"), std::string("/index.html")}) {
      body = lookup(table, candidate);
      if (body) {
        answered = std::move(candidate);
        break;
      }
    }
  }

  if (body) {
    if (answered.ends_with(".html")) *body = to_valid_utf8(*body);
    response.status = 200;
    response.content_type = content_type(name, *body);
    response.body = std::move(*body);
  } else {
    // Only reachable when even the start page is missing or damaged.
    response.status = 404;
    response.content_type = "text/plain";
  }
  response.headers = {{"Access-Control-Allow-Origin", std::string(kOrigin)},
                      {"Content-Type", response.content_type}};
  return response;
}

}  // namespace quillora::content
