#include "program/page_window.hpp"

#include <array>
#include <utility>

#include "app/print_line.hpp"
#include "app/values.hpp"
#include "bridge/page_scripts.hpp"

namespace quillora::program {

PageWindow::PageWindow(platform::WebWindow& window, std::string origin, std::string address,
                       std::string bridge_script, std::string key_colour, std::string name)
    : window_(window),
      origin_(std::move(origin)),
      bridge_script_(std::move(bridge_script)),
      key_colour_(std::move(key_colour)),
      name_(std::move(name)) {
  loads_.address = std::move(address);
}

void PageWindow::set_start_record(std::string_view record) {
  auto script = bridge::start_script(origin_, record);
  if (!script) {
    app::print_line("start record: not a JSON object, the page starts without one");
    script = bridge::start_script(origin_, "{}");
  }
  const std::array<std::string, 2> scripts{bridge_script_, std::move(*script)};
  window_.set_document_scripts(scripts);
}

void PageWindow::load_page(std::string_view start_record) {
  loads_.load(start_record);
  set_start_record(loads_.next());
  window_.load(loads_.address);
}

void PageWindow::load_finished() {
  if (loads_.load_finished()) set_start_record(loads_.next());
}

void PageWindow::send_to_page(std::string_view message) { window_.post_event("quillora:host-message", message); }

void PageWindow::hold_display(bool awake) { window_.hold_display(awake); }

void PageWindow::give_up_on_page() {
  loads_.give_up();
  // Black or white, whichever reads on the key colour.
  const auto parsed = app::Colour::parse(key_colour_);
  const auto* key = std::get_if<app::Colour>(&parsed);
  window_.show_notice("The plate stopped working.\n\nPress Escape or click to close this window, then start " + name_ +
                          " again.",
                      key != nullptr && key->is_light());
}

void PageWindow::set_fullscreen(bool on) { window_.set_fullscreen(on); }

bool PageWindow::is_fullscreen() const { return window_.is_fullscreen(); }

std::unique_ptr<app::Timer> PageWindow::after(std::chrono::milliseconds delay, std::function<void()> task) {
  return window_.after(delay, std::move(task));
}

}  // namespace quillora::program
