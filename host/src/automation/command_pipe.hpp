#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "app/core.hpp"

// A test's way into the core, for starts with --automation only: one JSON command per line,
// {"command": name, "value": value}, read from a named pipe on the GLib main loop. Every
// state the core publishes afterwards, what the page and the window report the screen shows
// when that differs from their last report, and every refusal come back as one line each:
//   automation: state {"source": "page", "background": …, "lock": …, …}
//   automation: page {"background": …, "lock": …, …}
//   automation: refused <why>
namespace quillora::automation {

// Where the lines go: standard error unless a test says otherwise.
using Say = std::function<void(std::string_view line)>;

class CommandPipe {
 public:
  // Opens an existing named pipe; the message says why it cannot serve.
  static std::variant<std::unique_ptr<CommandPipe>, std::string> open(const std::string& path);
  CommandPipe(const CommandPipe&) = delete;
  CommandPipe& operator=(const CommandPipe&) = delete;
  ~CommandPipe();

  // Starts reading into `core`; the pipe is read only while both live.
  void attach(app::Core& core, Say say = {});

  // Lines longer than this are refused whole.
  static constexpr std::size_t kLineLimit = 64 * 1024;

 private:
  explicit CommandPipe(int fd) : fd_(fd) {}
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer data);
  void take(std::string_view line);

  int fd_ = -1;
  guint watch_ = 0;
  std::string partial_;
  bool overlong_ = false;  // the rest of a refused line is skipped up to its end
  app::Core* core_ = nullptr;
  app::Subscription subscription_;
  app::Subscription page_reports_;
  std::string last_page_line_;
  Say say_;
};

}  // namespace quillora::automation
