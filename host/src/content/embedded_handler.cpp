/*
 * Answers an address by passing it on together with the embedded table.
 */
#include "content/embedded_table.hpp"
#include "content/request_handler.hpp"

namespace quillora::content {

Response handle_request(std::string_view address) { return handle_request(address, embedded_table()); }

}  // namespace quillora::content
