#include "startup/start_record.hpp"

#include <nlohmann/json.hpp>

#include "startup/physical_size.hpp"

namespace quillora::startup {

std::string start_record_json(const Monitor* shown) {
  nlohmann::json record = nlohmann::json::object();
  if (shown != nullptr) {
    const auto size = plausible_size(*shown);
    record["monitor"] = {
        {"name", shown->name},
        {"manufacturer", shown->manufacturer},
        {"width", shown->width},
        {"height", shown->height},
        {"scale", shown->scale},
        {"widthMm", size ? size->width_mm : shown->width_mm},
        {"heightMm", size ? size->height_mm : shown->height_mm},
        {"plausible", size.has_value()},
    };
  }
  return record.dump();
}

}  // namespace quillora::startup
