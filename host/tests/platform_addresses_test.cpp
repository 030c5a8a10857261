#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/addresses.hpp"

namespace {

using quillora::platform::is_in_origin;
using quillora::platform::is_web_address;
using quillora::platform::may_show_in_view;
using quillora::platform::user_data_folder;

constexpr const char* kOrigin = "quillora://quillora.localhost";

TEST(PlatformAddresses, OnlyTheContentOriginCountsAsOurs) {
  struct Case {
    const char* address;
    bool ours;
  };
  for (const Case& c : {
           Case{"quillora://quillora.localhost", true},
           Case{"quillora://quillora.localhost/", true},
           Case{"quillora://quillora.localhost/index.html?x#y", true},
           Case{"quillora://quillora.localhost?x", true},
           Case{"QUILLORA://Quillora.Localhost/index.html", true},
           Case{"quillora://quillora.localhost.evil.com/", false},
           Case{"quillora://quillora.localhost:8080/", false},
           Case{"quillora://quillora.localhost@evil.com/", false},
           Case{"quillora://other.localhost/", false},
           Case{"https://quillora.localhost/", false},
           Case{"quillora:", false},
           Case{"", false},
       }) {
    EXPECT_EQ(is_in_origin(c.address, kOrigin), c.ours) << c.address;
  }
}

TEST(PlatformAddresses, TheViewShowsOnlyTheOriginAndBlankFrames) {
  for (const char* address : {"quillora://quillora.localhost/index.html", "quillora://quillora.localhost", "about:blank",
                              "about:srcdoc"}) {
    EXPECT_TRUE(may_show_in_view(address, kOrigin)) << address;
  }
  for (const char* address : {"http://127.0.0.1:8080/", "https://example.com/", "file:///etc/hostname",
                              "quillora://quillora.localhost.example/", "about:blank#x", "about:config",
                              "data:text/html,x", "javascript:alert(1)", "blob:quillora://quillora.localhost/x", ""}) {
    EXPECT_FALSE(may_show_in_view(address, kOrigin)) << address;
  }
}

TEST(PlatformAddresses, OnlyHttpAndHttpsGoToTheBrowser) {
  for (const char* address : {"http://example.com/", "https://example.com/a?b", "HTTPS://EXAMPLE.COM"}) {
    EXPECT_TRUE(is_web_address(address)) << address;
  }
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@example.com", "quillora://x/",
                              "httpx://example.com", "data:text/html,x", "http:/example.com", ""}) {
    EXPECT_FALSE(is_web_address(address)) << address;
  }
}

TEST(PlatformAddresses, UserDataFolderFollowsTheXdgDataHome) {
  struct Case {
    const char* xdg_data_home;
    const char* home;
    std::optional<std::string> folder;
  };
  for (const Case& c : {
           Case{"/data", "/home/u", "/data/com.ostrelle.quillora"},
           Case{nullptr, "/home/u", "/home/u/.local/share/com.ostrelle.quillora"},
           Case{"", "/home/u", "/home/u/.local/share/com.ostrelle.quillora"},
           Case{"relative/dir", "/home/u", "/home/u/.local/share/com.ostrelle.quillora"},
           Case{nullptr, nullptr, std::nullopt},
           Case{nullptr, "relative", std::nullopt},
       }) {
    EXPECT_EQ(user_data_folder(c.xdg_data_home, c.home, "com.ostrelle.quillora"), c.folder)
        << (c.xdg_data_home ? c.xdg_data_home : "(unset)") << " / " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
