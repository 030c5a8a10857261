#include "automation/command_pipe.hpp"
#include "support/quiet_window.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace quillora;

namespace {

using quillora::test_support::QuietWindow;
using quillora::test_support::run_until;

class CommandPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("quillora-pipe-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "commands").string();
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string path_;
};

// Writes everything at once, as a test writing to the pipe would.
void write_all(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

}  // namespace

TEST_F(CommandPipeTest, FeedsTheCoreLineByLineAndSaysWhatItRefused) {
  auto opened = automation::CommandPipe::open(path_);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<automation::CommandPipe>>(opened));
  auto pipe = std::get<std::unique_ptr<automation::CommandPipe>>(std::move(opened));
  QuietWindow window;
  app::Core core(window);
  std::vector<std::string> said;
  pipe->attach(core, [&said](std::string_view line) { said.emplace_back(line); });
  core.start();
  said.clear();

  // A command split across two writes, one the core refuses, one that is no command, a blank
  // line, a line far too long, and then a good one: the writer closing in between ends nothing.
  // More than the pipe holds, so written beside the loop that reads it.
  std::thread writer([this] {
    write_all(path_, R"({"command":"background","value":"#0047bb"})" "\n" R"({"command":"marker-type",)");
    write_all(path_, R"("value":"square"})" "\n" R"({"command":"marker-size","value":5})" "\nnot json\n\n" +
                         std::string(automation::CommandPipe::kLineLimit + 10, 'x') + "\n" +
                         R"({"command":"lock","value":true})" "\n");
  });
  const bool locked = run_until([&] { return core.state().locked; });
  writer.join();
  ASSERT_TRUE(locked);

  EXPECT_EQ(core.state().plate.background.text(), "#0047bb");
  EXPECT_EQ(core.state().plate.marker_type.name(), "square");
  EXPECT_EQ(core.state().plate.marker_size.value(), app::Plate().marker_size.value());
  ASSERT_EQ(said.size(), 6u);
  EXPECT_TRUE(said[0].starts_with(R"(automation: state {"background":"#0047bb",)")) << said[0];
  EXPECT_NE(said[0].find(R"("source":"automation")"), std::string::npos) << said[0];
  EXPECT_NE(said[1].find(R"("marker-type":"square")"), std::string::npos) << said[1];
  EXPECT_EQ(said[2], "automation: refused marker-size accepts a number from 10 to 100, not '5.0'");
  EXPECT_TRUE(said[3].starts_with("automation: refused a command is a JSON object")) << said[3];
  EXPECT_EQ(said[4], "automation: refused a line longer than 65536 bytes");
  EXPECT_NE(said[5].find(R"("lock":true)"), std::string::npos) << said[5];
}

TEST_F(CommandPipeTest, RefusesWhatIsNoNamedPipe) {
  const auto missing = automation::CommandPipe::open((folder_ / "missing").string());
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_TRUE(std::get<std::string>(missing).starts_with("cannot open '")) << std::get<std::string>(missing);
  const std::string file = (folder_ / "file").string();
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  const auto plain = automation::CommandPipe::open(file);
  ASSERT_TRUE(std::holds_alternative<std::string>(plain));
  EXPECT_EQ(std::get<std::string>(plain), "'" + file + "' is not a named pipe");
}
