#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "control/station_proofs.hpp"
#include "control/sessions.hpp"
#include "control/signing.hpp"

using namespace quillora::control;

namespace {

const std::string kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kHost = "192.168.1.20:9080";

std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t value) { return std::vector<std::uint8_t>(count, value); }

std::string repeated(std::string_view part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

}  // namespace

TEST(Signing, HmacSha256GivesTheVectorsOfRfc4231) {
  EXPECT_EQ(hex(hmac_sha256(bytes(20, 0x0b), "Hi There")), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hex(hmac_sha256(std::string_view("Jefe"), "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex(hmac_sha256(bytes(20, 0xaa), std::string(50, '\xdd'))), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe");
  EXPECT_EQ(hex(hmac_sha256(bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The same vector is in ui/controlPage/signing.test.ts: the page and the stations must agree.
TEST(Signing, OneExchangeOfTheProtocol) {
  const Digest page = page_key(kKey);
  EXPECT_EQ(hex(page), "f17e0909ffb77f3181a42f9e9631fc0b9730b302e1497c47401b183b522a05b2");
  const Digest key = session_key(page, repeated("c1", 32), repeated("5e", 32));
  EXPECT_EQ(hex(key), "89c11776afe5885bb12290a7062808378234d601081a3fbf4a2b4c5502c3e8e4");
  EXPECT_EQ(hex(station_proof(key, kHost)), "cd65abfc8c3721d77269f67b21ab1a5ceb6d14ebcb74efc858f430d08239d0b5");
  EXPECT_EQ(hex(request_mac(key, {"PATCH", kHost, "/state", 7, R"({"lock":true})"})), "7dc41341029faa253f4f67456fbce4efa99df8fe6be475f13306f80ab9effaf2");
  EXPECT_EQ(hex(answer_proof(key, 7, 200, R"({"background":"#0047bb"})")), "d7d5787f00176f2dfd5a99e6111cb12e025e586003f79fd236396333df19e9c5");
}

namespace {

using Clock = Sessions::Clock;
const Clock::time_point kStart{};

// A page holding `key` that opened a session on `sessions`: what it signs, and how.
struct Page {
  std::string session;
  Digest key{};

  Page(Sessions& sessions, std::string_view key_text, std::string server_nonce = repeated("5e", 32), Clock::time_point now = kStart) {
    const std::string nonce = repeated("c1", 32);
    const auto opened = sessions.open(nonce, server_nonce, kHost, now);
    session = opened.session;
    key = session_key(page_key(key_text), nonce, session);
  }
  Signature sign(const SignedRequest& request) const { return {session, request.counter, request_mac(key, request)}; }
};

SignedRequest patch(std::uint64_t counter, std::string_view body = R"({"lock":true})", std::string_view host = kHost) {
  return {"PATCH", host, "/state", counter, body};
}

}  // namespace

TEST(Sessions, ASignedRequestPassesOnceFromWhoeverHoldsTheKey) {
  const std::string other_key(64, 'b');
  const struct {
    const char* what;
    std::string_view page_key;
    std::vector<std::uint64_t> earlier;  // counters already used in the session
    SignedRequest signed_as, received;
    std::chrono::seconds after;
    bool passes;
  } cases[] = {
      {"good", kKey, {}, patch(1), patch(1), {}, true},
      {"a page of another key", other_key, {}, patch(1), patch(1), {}, false},
      {"a replayed counter", kKey, {1, 2}, patch(2), patch(2), {}, false},
      {"a counter that crossed a later one in flight", kKey, {1, 3}, patch(2), patch(2), {}, true},
      {"a counter older than the window", kKey, {1, 70}, patch(5), patch(5), {}, false},
      {"relayed to another Host", kKey, {}, patch(1), patch(1, R"({"lock":true})", "192.168.1.21:9080"), {}, false},
      {"to another path", kKey, {}, patch(1), {"PATCH", kHost, "/reset", 1, R"({"lock":true})"}, {}, false},
      {"a tampered body", kKey, {}, patch(1), patch(1, R"({"lock":false})"), {}, false},
      {"in a session unused past its time", kKey, {}, patch(1), patch(1), Sessions::kIdle + std::chrono::seconds(1), false},
      {"in a session used within its time", kKey, {}, patch(1), patch(1), Sessions::kIdle - std::chrono::seconds(1), true},
  };
  for (const auto& c : cases) {
    Sessions sessions(kKey);
    const Page page(sessions, c.page_key);
    for (const std::uint64_t counter : c.earlier) {
      ASSERT_TRUE(std::holds_alternative<Digest>(sessions.check(page.sign(patch(counter)), patch(counter), kStart))) << c.what;
    }
    const auto checked = sessions.check(page.sign(c.signed_as), c.received, kStart + c.after);
    EXPECT_EQ(std::holds_alternative<Digest>(checked), c.passes) << c.what;
    if (const auto* refusal = std::get_if<HttpRefusal>(&checked)) {
      EXPECT_EQ(refusal->status, 401u) << c.what;
    } else {
      EXPECT_TRUE(same_digest(std::get<Digest>(checked), page.key)) << c.what;
    }
  }
}

TEST(Sessions, ProveTheStationToThePageAndStayFew) {
  Sessions sessions(kKey);
  const std::string nonce = repeated("c1", 32);
  const auto opened = sessions.open(nonce, repeated("5e", 32), kHost, kStart);
  const Digest mine = session_key(page_key(kKey), nonce, opened.session);
  EXPECT_TRUE(same_digest(opened.proof, station_proof(mine, kHost)));
  // A page of another set, or one that asked another address, sees the proof fail.
  EXPECT_FALSE(same_digest(opened.proof, station_proof(session_key(page_key(std::string(64, 'b')), nonce, opened.session), kHost)));
  EXPECT_FALSE(same_digest(opened.proof, station_proof(mine, "192.168.1.21:9080")));

  // Past the cap the sessions used longest ago go (the first opened above, then `first`).
  const Page first(sessions, kKey, repeated("01", 32), kStart + std::chrono::seconds(1));
  const Page busy(sessions, kKey, repeated("02", 32), kStart + std::chrono::seconds(2));
  ASSERT_TRUE(std::holds_alternative<Digest>(sessions.check(busy.sign(patch(1)), patch(1), kStart + std::chrono::seconds(3))));
  for (std::size_t i = 0; i + 1 < Sessions::kMaxSessions; ++i) {
    char nonce_text[65];
    std::snprintf(nonce_text, sizeof nonce_text, "%064zx", i + 16);
    sessions.open(nonce, nonce_text, kHost, kStart + std::chrono::seconds(4));
  }
  EXPECT_FALSE(sessions.known(first.sign(patch(2)), kStart + std::chrono::seconds(5)));
  EXPECT_TRUE(sessions.known(busy.sign(patch(2)), kStart + std::chrono::seconds(5)));
  EXPECT_FALSE(sessions.known(busy.sign(patch(2)), kStart + std::chrono::seconds(3) + Sessions::kIdle + std::chrono::seconds(1)));
}

TEST(Signing, ReadsSignaturesAndSessionRequestsOnly) {
  const std::string session = repeated("5E", 32);
  const std::string mac = repeated("7d", 32);
  const auto good = signature_from_authorization("Quillora " + session + ".42." + mac);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->session, repeated("5e", 32));
  EXPECT_EQ(good->counter, 42u);
  EXPECT_EQ(hex(good->mac), mac);
  EXPECT_EQ(signature_from_protocols("quillora, quillora-auth." + session + ".9007199254740991." + mac)->counter, 9007199254740991u);
  for (const std::string& bad : {"Quillora " + session + ".0." + mac, "Quillora " + session + ".007." + mac,
                                 "Quillora " + session + ".9007199254740992." + mac, "Quillora " + session + ".-1." + mac,
                                 "Quillora " + session + "." + mac, "Quillora " + session + ".1." + mac + "0",
                                 "Quillora " + session.substr(2) + ".1." + mac, "Quillora " + session + ".1.1." + mac,
                                 "Bearer " + session + ".1." + mac, "Quillora " + session + ".1x." + mac}) {
    EXPECT_FALSE(signature_from_authorization(bad)) << bad;
  }
  EXPECT_FALSE(signature_from_protocols("quillora"));

  EXPECT_EQ(read_session_request(R"({"nonce": ")" + session + R"("})"), repeated("5e", 32));
  for (const std::string& bad : {std::string("{}"), std::string(R"({"nonce": 5})"), R"({"nonce": ")" + session.substr(1) + R"("})",
                                 R"({"nonce": ")" + session + R"(", "more": 1})", std::string("[]"), std::string("not json")}) {
    EXPECT_FALSE(read_session_request(bad)) << bad;
  }
}

TEST(StationProofs, OnlyProvenStationsAreLetInAndEachIsAskedAgainInTime) {
  StationProofs proofs;
  const FoundStation stage{"stage", "192.168.1.21", 9000, 9080, false};
  const FoundStation spoof{"spoof", "192.168.1.66", 9000, 9080, false};
  const FoundStation self{"desk", "192.168.1.20", 9000, 9080, true};
  std::vector<FoundStation> found = {self, spoof, stage};
  EXPECT_EQ(proofs.due(found, kStart), (std::vector<FoundStation>{spoof, stage}));
  EXPECT_TRUE(proofs.due(found, kStart + std::chrono::seconds(1)).empty());  // asked, not answered yet
  proofs.record(stage, true, kStart + std::chrono::seconds(1));
  proofs.record(spoof, false, kStart + std::chrono::seconds(1));
  EXPECT_EQ(proven_station_origins(found, proofs), (std::vector<std::string>{"http://192.168.1.21:9080"}));
  const nlohmann::json listed = stations_with_proofs("desk", found, proofs);
  EXPECT_EQ(listed["plates"][0]["proven"], true);
  EXPECT_EQ(listed["plates"][1]["proven"], false);
  EXPECT_EQ(listed["plates"][2]["proven"], true);

  EXPECT_EQ(proofs.due(found, kStart + std::chrono::seconds(1) + StationProofs::kRetry), (std::vector<FoundStation>{spoof}));
  proofs.record(spoof, false, kStart + std::chrono::seconds(1) + StationProofs::kRetry);
  EXPECT_EQ(proofs.due(found, kStart + std::chrono::seconds(1) + StationProofs::kRecheck), (std::vector<FoundStation>{spoof, stage}));
  // A proven station stays let in while it is asked again; one that moves is a new station.
  EXPECT_TRUE(proofs.proven(stage));
  found[2].http_port = 9081;
  EXPECT_FALSE(proofs.proven(found[2]));
  EXPECT_EQ(proven_station_origins(found, proofs), std::vector<std::string>{});
  EXPECT_EQ(proofs.due(found, kStart + std::chrono::seconds(200)).size(), 2u);
}
