#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "control/allow_list.hpp"

using quillora::control::AllowList;

namespace {

AllowList parsed(std::string_view ranges) {
  auto list = AllowList::parse(ranges);
  EXPECT_TRUE(std::holds_alternative<AllowList>(list)) << ranges;
  return std::get<AllowList>(list);
}

}  // namespace

TEST(AllowList, LoopbackByDefault) {
  const AllowList list = AllowList::loopback();
  for (const char* address : {"127.0.0.1", "127.0.0.2", "127.255.255.254", "::1", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(list.allows(address)) << address;
  }
  for (const char* address : {"128.0.0.1", "10.0.0.1", "::2", "fe80::1", "::ffff:10.0.0.1", "", "localhost"}) {
    EXPECT_FALSE(list.allows(address)) << address;
  }
}

TEST(AllowList, RangesAndSingleAddresses) {
  const struct {
    const char* ranges;
    const char* address;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1/32", "127.0.0.2", false},
      {"192.168.1.0/24", "192.168.1.200", true},
      {"192.168.1.0/24", "192.168.2.1", false},
      {"10.0.0.0/9", "10.127.0.1", true},
      {"10.0.0.0/9", "10.128.0.1", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/0", "::1", false},
      {"fd00::/8", "fd12:3456::1", true},
      {"fd00::/8", "fe80::1", false},
      {"::/0", "2001:db8::1", true},
      {"192.168.1.0/24,::1", "::1", true},
      {"192.168.1.0/24", "::ffff:192.168.1.7", true},  // IPv4 through an IPv6 socket
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.ranges).allows(c.address), c.allowed) << c.ranges << " " << c.address;
}

TEST(AllowList, SocketAddresses) {
  const AllowList list = parsed("127.0.0.1/32,::1/128");
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &v4.sin_addr);
  EXPECT_TRUE(list.allows(reinterpret_cast<sockaddr*>(&v4), sizeof v4));
  EXPECT_FALSE(list.allows(reinterpret_cast<sockaddr*>(&v4), sizeof v4 - 1));
  inet_pton(AF_INET, "127.0.0.2", &v4.sin_addr);
  EXPECT_FALSE(list.allows(reinterpret_cast<sockaddr*>(&v4), sizeof v4));
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "::ffff:127.0.0.1", &v6.sin6_addr);
  EXPECT_TRUE(list.allows(reinterpret_cast<sockaddr*>(&v6), sizeof v6));
  inet_pton(AF_INET6, "::1", &v6.sin6_addr);
  EXPECT_TRUE(list.allows(reinterpret_cast<sockaddr*>(&v6), sizeof v6));
  EXPECT_FALSE(list.allows(nullptr, 0));
}

TEST(AllowList, MalformedRangesNameTheRange) {
  for (const char* ranges : {"", "192.168.1.0/33", "::1/129", "192.168.1.0/", "192.168.1.0/-1", "192.168.1.0/+8",
                             "192.168.1/24", "example.com", "10.0.0.0/8,", "10.0.0.0/8,,::1", "10.0.0.0/8x"}) {
    const auto list = AllowList::parse(ranges);
    ASSERT_TRUE(std::holds_alternative<std::string>(list)) << ranges;
    EXPECT_NE(std::get<std::string>(list).find("is not an address range"), std::string::npos) << ranges;
  }
  EXPECT_EQ(std::get<std::string>(AllowList::parse("10.0.0.0/8,10.0.0.0/99")), "'10.0.0.0/99' is not an address range");
}

TEST(AllowList, ThisComputerOnlyWhenEveryRangeIsOnLoopback) {
  const struct {
    const char* ranges;
    bool this_computer;
  } cases[] = {
      {"127.0.0.1", true},       {"127.0.0.0/8", true},    {"127.0.0.1/32,::1", true},  {"127.0.0.0/7", false},
      {"127.0.0.1,10.0.0.7", false}, {"::1,fd00::/8", false}, {"0.0.0.0/0", false},      {"::/0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.ranges).this_computer_only(), c.this_computer) << c.ranges;
  EXPECT_TRUE(AllowList::loopback().this_computer_only());
}

// Naming networks leaves this computer out: its refused senders are told how to come in.
TEST(AllowList, ARefusedSenderOnThisComputerIsToldHowToBeLetIn) {
  const auto refusal = [](const char* address) {
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    inet_pton(AF_INET, address, &sender.sin_addr);
    return std::string(quillora::control::sender_refusal(reinterpret_cast<const sockaddr*>(&sender), sizeof sender));
  };
  EXPECT_EQ(refusal("127.0.0.1"), "this computer is not in --control-from (name 127.0.0.1 or ::1 there to let it send)");
  EXPECT_EQ(refusal("127.0.0.2"), refusal("127.0.0.1"));
  EXPECT_EQ(refusal("192.0.2.2"), "sender not in --control-from");
}
