#include "app/page_loads.hpp"

namespace quillora::app {

void PageLoads::load(std::string_view record) {
  next_ = std::string(record);
  if (!started_) {
    started_ = true;
    own_ = next_;
  } else {
    recovering_ = true;
  }
}

bool PageLoads::load_finished() {
  // The recovery load has run the page's scripts, which took the record.
  if (!recovering_) return false;
  recovering_ = false;
  next_ = own_;
  return true;
}

}  // namespace quillora::app
