// The content origin in the web view: its scheme, served from the request handler, secure
// and CORS-enabled like https; and its pages loaded with their text.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/addresses.hpp"
#include "platform/gtk/host.hpp"

namespace quillora::platform::gtk {
namespace {

// Serves the content origin. Owned by the web context, which frees it with the context.
struct SchemeService {
  RequestHandler handler;

  static void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& self = *static_cast<SchemeService*>(data);
    const char* address = webkit_uri_scheme_request_get_uri(request);
    content::Response answer;
    try {
      answer = self.handler(address != nullptr ? address : "");
    } catch (const std::exception& error) {
      Error failure(g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%s", error.what()));
      webkit_uri_scheme_request_finish_error(request, failure.get());
      return;
    }
    if (answer.diagnostic) print_line(*answer.diagnostic);

    // Hand the body to GLib without a copy; the stream frees it when WebKit is done.
    auto body = std::make_unique<std::string>(std::move(answer.body));
    const std::size_t size = body->size();
    const void* start = body->data();
    Bytes bytes(g_bytes_new_with_free_func(
        start, size, [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string*>(owned)); },
        body.release()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    if (!answer.content_type.empty()) {
      webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    }
    // Without the headers on the response itself, fetch() sees no Content-Type at all.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  static void destroy(gpointer data) { std::unique_ptr<SchemeService>(static_cast<SchemeService*>(data)); }
};

}  // namespace

void serve_content(Host& host, std::string_view scheme) {
  const std::string name(scheme);
  auto service = std::make_unique<SchemeService>(SchemeService{host.handler});
  webkit_web_context_register_uri_scheme(host.context.get(), name.c_str(), &SchemeService::on_request,
                                         service.release(), &SchemeService::destroy);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(host.context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

void load_content(Host& host, std::string_view address) {
  const std::string at(address);
  // The document keeps the address as its own, so its origin, its storage and the rules of
  // the scheme are those of the load through the scheme, whose answer it is; it only comes
  // without the round trip from the web process and back, which the first paint waits on.
  if (is_in_origin(address, host.origin)) {
    content::Response answer;
    try {
      answer = host.handler(address);
    } catch (const std::exception&) {
      answer.status = 0;  // the scheme answers it again, with the error
    }
    if (answer.status == 200 && answer.content_type.starts_with("text/html") &&
        answer.body.find('\0') == std::string::npos) {
      if (answer.diagnostic) print_line(*answer.diagnostic);
      webkit_web_view_load_html(host.view.get(), answer.body.c_str(), at.c_str());
      return;
    }
  }
  webkit_web_view_load_uri(host.view.get(), at.c_str());
}

}  // namespace quillora::platform::gtk
