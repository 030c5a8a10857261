#include "app/plate.hpp"

#include <nlohmann/json.hpp>

namespace quillora::app {

PlateChange as_change(const Plate& plate) {
  PlateChange change;
  for_each_setting([&](const CommandRow&, auto field, auto changed) { change.*changed = plate.*field; });
  return change;
}

void apply(Plate& plate, const PlateChange& change) {
  for_each_setting([&](const CommandRow&, auto field, auto changed) {
    if (change.*changed) plate.*field = *(change.*changed);
  });
}

void merge(PlateChange& earlier, const PlateChange& later) {
  for_each_setting([&](const CommandRow&, auto, auto changed) {
    if (later.*changed) earlier.*changed = later.*changed;
  });
}

bool is_empty(const PlateChange& change) { return change == PlateChange{}; }

std::optional<Colour> shown_key(const PlateChange& change) {
  if (!change.background) return std::nullopt;
  return change.key_brightness ? change.background->dimmed(change.key_brightness->value()) : *change.background;
}

nlohmann::json to_json(const PlateChange& change) {
  nlohmann::json record = nlohmann::json::object();
  for_each_setting([&](const CommandRow& row, auto, auto changed) {
    const auto& value = change.*changed;
    if (!value) return;
    if (row.flags.empty()) {
      record[row.field] = value->to_json();
      return;
    }
    if constexpr (requires { value->index(); }) {
      for (std::size_t i = 0; i < row.flags.size(); ++i) {
        if (!row.flags[i].empty()) record[row.flags[i]] = value->index() == i;
      }
    }
  });
  return record;
}

PlateChange read_plate_change(const nlohmann::json& record) {
  PlateChange change;
  if (!record.is_object()) return change;
  for_each_setting([&](const CommandRow& row, auto, auto changed) {
    using Value = typename std::remove_cvref_t<decltype(change.*changed)>::value_type;
    Parsed<Value> parsed = Refusal{};
    if (row.flags.empty()) {
      const auto found = record.find(row.field);
      if (found == record.end()) return;
      parsed = Value::read(*found);
    } else if constexpr (requires { Value::read_flags(record, row.flags); }) {
      parsed = Value::read_flags(record, row.flags);
    }
    if (auto* value = std::get_if<Value>(&parsed)) change.*changed = *value;
  });
  return change;
}

}  // namespace quillora::app
