#include "net/socket_window.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/loop_timer.hpp"

namespace quillora::net {

void SocketWindow::load_page(std::string_view start_record) {
  if (std::exchange(skip_load_, false)) return;
  const auto record = nlohmann::json::parse(start_record, nullptr, false);
  const auto part = [&](const char* key, nlohmann::json fallback) {
    if (!record.is_object()) return fallback;
    const auto found = record.find(key);
    return found != record.end() && found->type() == fallback.type() ? *found : fallback;
  };
  send_(nlohmann::json{{"type", "load"},
                       {"plate", part("plate", nlohmann::json::object())},
                       {"locked", part("locked", false)},
                       {"fullscreen", part("fullscreen", false)}}
            .dump());
}

void SocketWindow::send_to_page(std::string_view message) {
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (parsed.is_discarded()) return;
  send_(nlohmann::json{{"type", "message"}, {"message", std::move(parsed)}}.dump());
}

std::unique_ptr<app::Timer> SocketWindow::after(std::chrono::milliseconds delay, std::function<void()> task) {
  return platform::loop_after(delay, std::move(task));
}

}  // namespace quillora::net
