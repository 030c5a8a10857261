// Process entry: the command line, the one-shot commands it may ask for, and the program put
// together and run.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "control/found_stations.hpp"
#include "net/discovery.hpp"
#include "platform/large_blocks.hpp"
#include "platform/web_window.hpp"
#include "program/program.hpp"
#include "program/start.hpp"
#include "startup/command_line.hpp"
#include "startup/monitors.hpp"

namespace {

constexpr quillora::platform::AppDescription kApp{
    .name = "Quillora",
    .version = QUILLORA_VERSION,
    .identifier = "com.ostrelle.quillora",
};

constexpr int kExitBadCommandLine = 2;
constexpr int kExitStartFailed = 101;

int start_failed(const quillora::platform::Failure& failure) {
  std::fprintf(stderr, "Running the application failed: %s\n", failure.description.c_str());
  return kExitStartFailed;
}

int bad_command_line(const std::string& message) {
  std::fprintf(stderr, "quillora: %s\n", message.c_str());
  return kExitBadCommandLine;
}

int stopped(const quillora::program::Stop& stop) {
  return std::visit(
      [](const auto& why) {
        using Kind = std::decay_t<decltype(why)>;
        if constexpr (std::is_same_v<Kind, quillora::program::BadCommandLine>) {
          return bad_command_line(why.message);
        } else if constexpr (std::is_same_v<Kind, quillora::platform::Failure>) {
          return start_failed(why);
        } else {
          std::fprintf(stderr, "quillora: %s\n", why.message.c_str());
          return 1;
        }
      },
      stop);
}

int list_stations() {
  auto found = quillora::net::browse_stations(std::chrono::seconds(2));
  if (const auto* why = std::get_if<std::string>(&found)) {
    std::fprintf(stderr, "quillora: %s\n", why->c_str());
    return 1;
  }
  const auto& stations = std::get<std::vector<quillora::control::FoundStation>>(found);
  for (const auto& station : quillora::control::listing_order(stations)) std::printf("%s\n", quillora::control::station_line(station).c_str());
  if (!stations.empty()) return 0;
  // Scripts read stdout one station a line: the word that none was found goes to stderr.
  std::fputs("quillora: no plate found on the network\n", stderr);
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  // First, while this is the only thread: the web engine's processes inherit it.
  quillora::platform::keep_large_blocks_mapped();
  namespace startup = quillora::startup;
  namespace program = quillora::program;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto parsed = startup::parse_command_line(arguments);
  if (const auto* error = std::get_if<startup::UsageError>(&parsed)) return bad_command_line(error->message);
  const auto& line = std::get<startup::CommandLine>(parsed);
  switch (line.task) {
    case startup::Task::Help:
      std::fputs(startup::help_text().c_str(), stdout);
      return 0;
    case startup::Task::Version:
      std::fputs(startup::version_text(kApp.version).c_str(), stdout);
      return 0;
    case startup::Task::ListStations:
      return list_stations();
    case startup::Task::ListMonitors:
    case startup::Task::Export:
    case startup::Task::Run:
      break;
  }

  // The monitors are read at every start: the page is told the size of the one it opens on.
  auto monitors = quillora::platform::monitors();
  if (const auto* failure = std::get_if<quillora::platform::Failure>(&monitors)) return start_failed(*failure);
  auto& list = std::get<std::vector<startup::Monitor>>(monitors);
  if (line.task == startup::Task::ListMonitors) {
    std::fputs(startup::list_monitors(list).c_str(), stdout);
    return 0;
  }
  auto start = program::prepare_start(kApp, line.options, std::move(list));
  if (const auto* error = std::get_if<std::string>(&start)) return bad_command_line(*error);
  const auto& ready = std::get<program::Start>(start);
  if (line.task == startup::Task::Export) {
    const auto stop = program::export_plate(kApp, ready);
    return stop ? stopped(*stop) : 0;
  }

  auto opened = program::Program::open(kApp, ready);
  if (const auto* stop = std::get_if<program::Stop>(&opened)) return stopped(*stop);
  std::get<std::unique_ptr<program::Program>>(opened)->run();
  return 0;
}
