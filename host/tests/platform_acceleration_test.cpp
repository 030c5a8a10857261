#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/acceleration.hpp"

namespace {

using quillora::platform::Acceleration;
using quillora::platform::choose_acceleration;
using quillora::platform::gpu_present;

TEST(PlatformAcceleration, TheVariableOverridesTheAutomaticChoice) {
  struct Case {
    const char* requested;
    bool gpu;
    Acceleration policy;
    bool warned;
  };
  for (const Case& c : {
           Case{nullptr, false, Acceleration::never, false},
           Case{nullptr, true, Acceleration::always, false},
           Case{"", true, Acceleration::always, false},
           Case{"never", true, Acceleration::never, false},
           Case{"on-demand", false, Acceleration::on_demand, false},
           Case{"always", false, Acceleration::always, false},
           Case{"Always", false, Acceleration::never, true},
           Case{"on_demand", true, Acceleration::always, true},
           Case{" never", false, Acceleration::never, true},
       }) {
    const auto choice = choose_acceleration(c.requested, c.gpu);
    const std::string label = c.requested ? c.requested : "(unset)";
    EXPECT_EQ(choice.policy, c.policy) << label;
    EXPECT_EQ(choice.warning.has_value(), c.warned) << label;
  }
}

class GpuPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("quillora-drm-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "sys" / "drivers");
    std::filesystem::create_directories(root_ / "dev");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // A render node driven by `driver`, with its device file when `device_file` is set.
  void add_node(const std::string& node, const std::string& driver, bool device_file) {
    std::filesystem::create_directories(root_ / "sys" / "drivers" / driver);
    std::filesystem::create_directories(root_ / "sys" / "drm" / node / "device");
    std::filesystem::create_directory_symlink(root_ / "sys" / "drivers" / driver,
                                              root_ / "sys" / "drm" / node / "device" / "driver");
    if (device_file) std::ofstream(root_ / "dev" / node).put('\0');
  }
  bool present() const { return gpu_present(root_ / "sys" / "drm", root_ / "dev"); }

  std::filesystem::path root_;
};

TEST_F(GpuPresent, NoDrmFolderMeansNoGpu) { EXPECT_FALSE(present()); }

TEST_F(GpuPresent, SoftwareDriversAndNodesWithoutADeviceDoNotCount) {
  add_node("renderD128", "vgem", true);
  add_node("renderD129", "vkms", true);
  add_node("renderD130", "i915", false);
  std::filesystem::create_directories(root_ / "sys" / "drm" / "card0");
  EXPECT_FALSE(present());
  add_node("renderD131", "amdgpu", true);
  EXPECT_TRUE(present());
}

}  // namespace
