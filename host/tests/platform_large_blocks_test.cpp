#include <gtest/gtest.h>

#include <string>

#include "platform/large_blocks.hpp"

namespace {

using quillora::platform::tunables_with_map_threshold;

TEST(PlatformLargeBlocks, TheThresholdJoinsTheUsersTunablesUnlessTheySetOne) {
  struct Case {
    const char* current;
    const char* expected;
  };
  for (const Case& c : {
           Case{"", "glibc.malloc.mmap_threshold=131072"},
           Case{"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072"},
           Case{"glibc.malloc.mmap_threshold=65536", "glibc.malloc.mmap_threshold=65536"},
           Case{"glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=1048576",
                "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=1048576"},
           // A longer name that merely starts like it is another tunable.
           Case{"glibc.malloc.mmap_threshold_max=1", "glibc.malloc.mmap_threshold_max=1:glibc.malloc.mmap_threshold=131072"},
       }) {
    EXPECT_EQ(tunables_with_map_threshold(c.current, 131072), c.expected) << c.current;
  }
}

}  // namespace
