#pragma once

#include <glib.h>
#include <sys/socket.h>

#include <string>
#include <string_view>

#include "bridge/drop_log.hpp"

// Writes the network's refusals to stderr, at most one line a second; the count of the lines
// held back follows once the second is over, on the GLib main loop.
namespace quillora::net {

// A sender's address as a refusal line names it ("?" when it is not IPv4 or IPv6).
std::string peer_text(const sockaddr_storage& address);

class RefusalLog {
 public:
  // `source` and `verb` name the lines of those held back ("control: 3 more refused").
  explicit RefusalLog(std::string_view source = "control", std::string_view verb = "refused") : log_(source, verb) {}
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;
  ~RefusalLog();

  // `line` is already safe to print (control::refusal_line).
  void note(std::string_view line);

 private:
  static gboolean flush(gpointer self);

  bridge::DropLog log_;
  guint flush_source_ = 0;
};

}  // namespace quillora::net
