/*
 * Prints refusal lines as a DropLog allows, and turns a sender's socket address into text for
 * them. note() prints a line at once or leaves it held back, and arms one GLib timer when a flush
 * is due; flush() then prints what the DropLog gives.
 */
#include "net/refusal_log.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/print_line.hpp"

namespace quillora::net {

std::string peer_text(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  }
  return text;
}

using app::print_line;

RefusalLog::~RefusalLog() {
  // The timer holds a bare pointer to this object, so it must not outlive it.
  if (flush_source_ != 0) g_source_remove(flush_source_);
}

void RefusalLog::note(std::string_view line) {
  const auto now = bridge::DropLog::Clock::now();
  if (const auto written = log_.note(line, now)) print_line(*written);
  const auto due = log_.flush_due();
  if (due && flush_source_ == 0) {
    // Rounded up so that the timer does not fire early: 0.4 ms left becomes 1 ms, and an overdue
    // flush waits 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    flush_source_ = g_timeout_add(static_cast<guint>(std::max<decltype(wait)>(wait, 0)), flush, this);
  }
}

gboolean RefusalLog::flush(gpointer self) {
  auto& log = *static_cast<RefusalLog*>(self);
  // GLib drops this source on return, so the next note() must be free to arm another.
  log.flush_source_ = 0;
  if (const auto line = log.log_.flush(bridge::DropLog::Clock::now())) print_line(*line);
  return G_SOURCE_REMOVE;
}

}  // namespace quillora::net
