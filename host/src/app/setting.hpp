#pragma once

#include <optional>
#include <cstddef>
#include <span>
#include <string_view>

#include "app/values.hpp"

// What the generated plate_settings.hpp declares the plate's settings and the commands with:
// one row per command, and the command types. The algorithms over them (apply, merge, JSON,
// parsing) are written once, in plate.cpp and command.cpp.
namespace quillora::app {

// One command's row of the table (ui/plate/values.ts): a plate setting's, or a screen command's.
struct CommandRow {
  std::string_view command;      // its name in OSC, HTTP and the test pipe
  std::string_view option;       // on the command line; empty: none
  std::string_view placeholder;  // the option's value in --help; empty: a switch
  std::string_view help;         // the option's --help line
  // A plate setting's place in the page's record: its field, or for a choice kept as one flag
  // per id, those flags (parallel to the ids; an empty name is every flag off). Both empty for
  // a screen command.
  std::string_view field;
  std::span<const std::string_view> flags;
  bool remembered = false;
};

template <typename Member>
struct MemberOf;
template <typename Record, typename Type>
struct MemberOf<Type Record::*> {
  using Value = Type;
};

// Sets one plate setting: the field it sets in Plate, and in PlateChange.
template <auto PlateField, auto ChangeField>
struct Set {
  using Value = typename MemberOf<decltype(PlateField)>::Value;
  static constexpr auto plate_field = PlateField;
  static constexpr auto change_field = ChangeField;
  Value value;
  friend bool operator==(const Set&, const Set&) = default;
};

// A screen command that takes a flag (fullscreen, the lock), by its place among them.
template <std::size_t Row>
struct Flag {
  bool value = false;
  friend bool operator==(const Flag&, const Flag&) = default;
};

// A screen command that takes no value (reset), by its place among them.
template <std::size_t Row>
struct Action {
  friend bool operator==(const Action&, const Action&) = default;
};

}  // namespace quillora::app
