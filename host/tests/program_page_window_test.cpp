#include "program/page_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora::program {
namespace {

// Writes down what the page window asks of the window layer.
class ScriptedWindow final : public platform::WebWindow {
 public:
  std::vector<std::string> calls;

  void set_document_scripts(std::span<const std::string> scripts) override {
    std::string line = "scripts";
    for (const auto& script : scripts) {
      line += " " + (script.find("__QUILLORA_START__") != std::string::npos ? start_of(script) : script);
    }
    calls.push_back(line);
  }
  void load(std::string_view address) override { calls.push_back("load " + std::string(address)); }
  void post_event(std::string_view name, std::string_view detail) override {
    calls.push_back("event " + std::string(name) + " " + std::string(detail));
  }
  void set_fullscreen(bool on) override { calls.push_back(on ? "fullscreen" : "restore"); }
  bool is_fullscreen() const override { return false; }
  void hold_display(bool awake) override { calls.push_back(awake ? "hold" : "let go"); }
  void show_notice(std::string_view text, bool dark_text) override {
    const std::string whole(text);
    calls.push_back((dark_text ? "dark " : "light ") + whole.substr(0, whole.find('\n')));
  }
  void scroll_field(const std::optional<scroll::Field>&) override {}
  void page_locked(bool) override {}
  int scale() const override { return 1; }
  std::unique_ptr<app::Timer> after(std::chrono::milliseconds, std::function<void()>) override {
    return std::make_unique<app::Timer>();
  }
  void run() override {}
  void quit() override {}

 private:
  // Which record a start script carries, by a mark the tests put in it.
  static std::string start_of(const std::string& script) {
    for (const char* mark : {"own", "recovery"}) {
      if (script.find(mark) != std::string::npos) return std::string("start ") + mark;
    }
    return "start {}";
  }
};

constexpr std::string_view kOrigin = "quillora://quillora.localhost";

TEST(PageWindow, GivesEachLoadTheBridgeAndItsStartRecord) {
  ScriptedWindow window;
  PageWindow page(window, std::string(kOrigin), std::string(kOrigin) + "/index.html", "bridge", "#009933", "Quillora");

  page.load_page(R"({"mark":"own"})");
  page.load_finished();
  // A death: the recovery record serves its one reload, then this start's own comes back.
  page.load_page(R"({"mark":"recovery"})");
  page.load_finished();
  page.load_page("not a record");
  EXPECT_EQ(window.calls, (std::vector<std::string>{"scripts bridge start own", "load quillora://quillora.localhost/index.html",
                                                    "scripts bridge start recovery",
                                                    "load quillora://quillora.localhost/index.html",
                                                    "scripts bridge start own", "scripts bridge start {}",
                                                    "load quillora://quillora.localhost/index.html"}));
}

TEST(PageWindow, HandsTheCoresMessagesOnAndSaysWhenThePageIsGivenUp) {
  struct Case {
    const char* key;
    const char* expected;
  };
  for (const Case& c : {Case{"#009933", "light The plate stopped working."}, Case{"#ffffff", "dark The plate stopped working."}}) {
    ScriptedWindow window;
    PageWindow page(window, std::string(kOrigin), std::string(kOrigin) + "/index.html", "bridge", c.key, "Quillora");
    page.send_to_page(R"({"seq":1})");
    page.give_up_on_page();
    EXPECT_EQ(window.calls, (std::vector<std::string>{R"(event quillora:host-message {"seq":1})", c.expected})) << c.key;
  }
}

}  // namespace
}  // namespace quillora::program
