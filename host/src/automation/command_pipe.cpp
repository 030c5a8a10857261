#include "automation/command_pipe.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/in_quotes.hpp"
#include "control/state_update.hpp"

namespace quillora::automation {
namespace {

std::string_view source_name(app::Source source) {
  switch (source) {
    case app::Source::command_line:
      return "command_line";
    case app::Source::page:
      return "page";
    case app::Source::automation:
      return "automation";
    case app::Source::network:
      break;
  }
  return "network";
}

void to_stderr(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace

std::variant<std::unique_ptr<CommandPipe>, std::string> CommandPipe::open(const std::string& path) {
  // Read and write: the pipe then never reads as ended while no test has it open.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open " + app::in_quotes(path) + ": " + std::strerror(errno);
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
    ::close(fd);
    return app::in_quotes(path) + " is not a named pipe";
  }
  return std::unique_ptr<CommandPipe>(new CommandPipe(fd));
}

CommandPipe::~CommandPipe() {
  if (watch_ != 0) g_source_remove(watch_);
  ::close(fd_);
}

void CommandPipe::attach(app::Core& core, Say say) {
  core_ = &core;
  say_ = say ? std::move(say) : Say(to_stderr);
  subscription_ = core.subscribe([this](const app::State& state, app::Source source) {
    nlohmann::json report = control::state_json(state);
    report["source"] = source_name(source);
    say_("automation: state " + report.dump());
  });
  page_reports_ = core.subscribe_page_reports([this](const app::State& state) {
    std::string line = "automation: page " + control::state_json(state).dump();
    if (line != last_page_line_) say_(last_page_line_ = std::move(line));
  });
  watch_ = g_unix_fd_add(fd_, G_IO_IN, &CommandPipe::on_readable, this);
}

gboolean CommandPipe::on_readable(gint fd, GIOCondition, gpointer data) {
  auto& self = *static_cast<CommandPipe*>(data);
  std::array<char, 4096> buffer{};
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    while (!chunk.empty()) {
      const auto end = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, end);
      if (!self.overlong_) {
        if (self.partial_.size() + piece.size() > kLineLimit) {
          self.overlong_ = true;
          self.partial_.clear();
          self.say_("automation: refused a line longer than " + std::to_string(kLineLimit) + " bytes");
        } else {
          self.partial_.append(piece);
        }
      }
      if (end == std::string_view::npos) break;
      if (!self.overlong_) self.take(std::exchange(self.partial_, {}));
      self.overlong_ = false;
      chunk.remove_prefix(end + 1);
    }
  }
  return G_SOURCE_CONTINUE;
}

void CommandPipe::take(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  auto parsed = app::parse_command_json(line);
  if (const auto* refusal = std::get_if<app::Refusal>(&parsed)) {
    say_("automation: refused " + refusal->message);
    return;
  }
  if (const auto refusal = core_->submit(std::get<app::Command>(parsed), app::Source::automation)) {
    say_("automation: refused " + refusal->message);
  }
}

}  // namespace quillora::automation
