#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/core.hpp"
#include "automation/command_pipe.hpp"
#include "bridge/dispatcher.hpp"
#include "platform/web_window.hpp"
#include "program/attached.hpp"
#include "program/page_window.hpp"
#include "program/start.hpp"

// The one place the program is put together: the window layer's window, the core that drives
// it, the bridge's dispatcher with its collaborators, the shot log and set control, and the
// test-only command pipe, each made with what it needs, in the order they need each other.
namespace quillora::program {

// Why a start ends before it runs, or a plate is not written: a bad command line (exit
// status 2), a window that cannot be made (101), or a file that cannot be written (1).
struct BadCommandLine {
  std::string message;
};
struct NotWritten {
  std::string message;
};
using Stop = std::variant<BadCommandLine, platform::Failure, NotWritten>;

class Program {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Opens the window, its page loading; or why it cannot.
  static std::variant<std::unique_ptr<Program>, Stop> open(const platform::AppDescription& app, const Start& start);
  // Made by open() only.
  explicit Program(Key) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  // Runs until the window is closed.
  void run();

 private:
  std::unique_ptr<platform::WebWindow> window_;
  std::optional<PageWindow> page_;
  std::optional<app::Core> core_;
  std::optional<Attached> attached_;
  std::optional<bridge::Dispatcher> dispatcher_;
  std::unique_ptr<automation::CommandPipe> pipe_;
};

// Draws the plate where nobody sees it and writes its markers or picture to the file the
// command line names.
[[nodiscard]] std::optional<Stop> export_plate(const platform::AppDescription& app, const Start& start);

}  // namespace quillora::program
