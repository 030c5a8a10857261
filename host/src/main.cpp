// Process entry: the application's identity and its one window, handed to the window layer.
#include <cstdio>
#include <string_view>
#include <utility>

#include "content/origin.hpp"
#include "content/request_handler.hpp"
#include "icons/window_icon.hpp"
#include "platform/platform.hpp"

namespace {

constexpr quillora::platform::AppDescription kApp{
    .name = "Quillora",
    .version = "0.2.1",
    .identifier = "com.ostrelle.quillora",
    .authors = "Ostrelle",
    .description = "Quillora",
};

constexpr int kExitStartFailed = 101;

}  // namespace

int main(int argc, char** argv) {
  quillora::platform::RunOptions options;
  // Test-only: the WebDriver runner starts the program with --automation. Nothing else is
  // read from the command line.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.allow_automation = true;
  }

  const quillora::platform::WindowDescription window{
      .label = "main",
      .start_path = "index.html",
      .title = "Quillora",
      .width = 1920,
      .height = 1080,
      .maximized = true,
      .fullscreen = false,
      .resizable = true,
      .decorations = true,
      .visible = true,
      .focus = true,
      .icon_rgba = quillora::icons::kWindowIconRgba,
      .icon_size = quillora::icons::kWindowIconSize,
  };
  quillora::platform::ContentOrigin content{
      .scheme = quillora::content::kScheme,
      .origin = quillora::content::kOrigin,
      .handler = [](std::string_view address) { return quillora::content::handle_request(address); },
  };

  if (const auto failure = quillora::platform::run(kApp, window, std::move(content), options)) {
    std::fprintf(stderr, "Running the application failed: %s\n", failure->description.c_str());
    return kExitStartFailed;
  }
  return 0;
}
