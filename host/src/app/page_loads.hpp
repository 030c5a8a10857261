#pragma once

#include <string>
#include <string_view>

// Where the page loads from and which start record each of its loads gets. The core loads the
// page once at start with this start's own record, and again after each death of the page's
// process with a recovery record of what the screen showed. The recovery record serves that
// one load: the page's own reloads afterwards start from this start's record again and take
// what the user chose since from the page's own storage, as they would without a death.
namespace quillora::app {

class PageLoads {
 public:
  std::string address;  // the page loaded at start and after a death

  // The core asks for a load with `record`: the first is this start's own, every later one a
  // recovery record.
  void load(std::string_view record);
  // A load has finished. True when later loads get another record (next()) than this one did.
  [[nodiscard]] bool load_finished();
  // The page is given up on: no recovery is under way any more.
  void give_up() { recovering_ = false; }
  // The record the page's next load gets.
  const std::string& next() const { return next_; }

 private:
  std::string own_;
  std::string next_;
  bool started_ = false;
  bool recovering_ = false;
};

}  // namespace quillora::app
