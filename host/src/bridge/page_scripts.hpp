#pragma once

#include <optional>
#include <string>
#include <string_view>

// The scripts the host gives the page before any script of its own runs. Each runs in the
// main frame of the content origin only (the window layer's allow list, and a check inside).
namespace quillora::bridge {

// The name the page posts the bridge's messages to (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kHandlerName = "quillora";

// The bridge object `__QUILLORA_HOST__` with its `invoke(label, operation, args)`, and the
// window labels as `__QUILLORA_WINDOWS__`. The token stays in the script's closure; the
// globals are frozen and cannot be replaced. Everything the bridge calls later is taken now,
// before a page script could replace it, and the message is put together by hand: no
// page-provided toJSON or replaced JSON.stringify ever sees an object that holds the token.
std::string bridge_script(std::string_view origin, std::string_view token);

// The start record (a JSON object text) deep-frozen as `__QUILLORA_START__`, a global that
// cannot be replaced; nothing when the record is not a JSON object.
std::optional<std::string> start_script(std::string_view origin, std::string_view record_json);

}  // namespace quillora::bridge
