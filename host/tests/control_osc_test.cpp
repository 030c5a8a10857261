#include <gtest/gtest.h>
#include "control/osc_address.hpp"

using namespace quillora::control;

TEST(OscAddress, EveryPlateOrTheNamedOnes) {
  const struct {
    const char* address;
    const char* name;
    std::optional<std::string_view> command;
  } cases[] = {
      {"/quillora/background", "stage-left", "background"},
      {"/quillora/stage-left/background", "stage-left", "background"},
      {"/quillora/stage-right/background", "stage-left", std::nullopt},
      {"/quillora/stage-*/size", "stage-left", "size"},
      {"/quillora/*-left/size", "stage-left", "size"},
      {"/quillora/stage-?eft/size", "stage-left", "size"},
      {"/quillora/stage-[kl]eft/lock", "stage-left", "lock"},
      {"/quillora/stage-[!l]eft/lock", "stage-left", std::nullopt},
      {"/quillora/stage-[a-m]eft/lock", "stage-left", "lock"},
      {"/quillora/stage-{left,right}/lock", "stage-left", "lock"},
      {"/quillora/stage-{right,centre}/lock", "stage-left", std::nullopt},
      {"/quillora/stage/lock", "stage-left", std::nullopt},  // a pattern matches the whole name
      {"/quillora/", "stage-left", std::nullopt},
      {"/quillora/stage-left/", "stage-left", std::nullopt},
      {"/quillora/stage-left/a/b", "stage-left", std::nullopt},
      {"/quillora", "stage-left", std::nullopt},
      {"/other/background", "stage-left", std::nullopt},
      {"/quillora/*/*/*/*/*/x", "stage-left", std::nullopt},
      {"/quillora/*a*a*a*a*a*a*a*b/size", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(addressed_command(c.address, c.name), c.command) << c.address;
}

TEST(OscAddress, PlateNames) {
  for (const char* name : {"a", "stage-left", "Car_3.front"}) EXPECT_TRUE(valid_plate_name(name)) << name;
  EXPECT_TRUE(valid_plate_name(std::string(63, 'x')));
  for (const char* name : {"", "two words", "a/b", "a*", "a?", "{a}", "[a]", "a,b", "é"}) EXPECT_FALSE(valid_plate_name(name)) << name;
  EXPECT_FALSE(valid_plate_name(std::string(64, 'x')));
}
