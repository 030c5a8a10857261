#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "app/values.hpp"
#include "plate_settings.hpp"

// The plate record: the whole screen's settings, as the table of ui/plate/values.ts declares
// them (Plate, PlateChange and for_each_setting are generated from it), and what is done
// with them, written once over the settings.
namespace quillora::app {

// The whole plate as a change.
PlateChange as_change(const Plate& plate);
void apply(Plate& plate, const PlateChange& change);
// `later` over `earlier`: what applying one then the other changes.
void merge(PlateChange& earlier, const PlateChange& later);
bool is_empty(const PlateChange& change);

// The key colour the page shows when the change gives the background: dimmed by the change's
// key brightness, if it gives one; none without a background.
std::optional<Colour> shown_key(const PlateChange& change);

// The page's record: {"backgroundColor": …, "infiniteScroll": …, …}, by the page's field
// names; only the settings the change holds.
nlohmann::json to_json(const PlateChange& change);

// A record as the page gives it: each setting whose field the value parsers take, the others
// left out (a choice kept as flags counts only with all of its flags).
PlateChange read_plate_change(const nlohmann::json& record);

}  // namespace quillora::app
