#include "bridge/bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using namespace quillora::bridge;

namespace {

constexpr std::string_view kToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";

std::string request(std::string_view token, std::string_view window, std::string_view operation,
                    std::string_view args) {
  return R"({"token": ")" + std::string(token) + R"(", "window": ")" + std::string(window) + R"(", "operation": ")" +
         std::string(operation) + R"(", "args": )" + std::string(args) + "}";
}

// What a decision comes to, as text, so one table can state every expectation.
std::string describe(const Decision& decision) {
  if (const auto* d = std::get_if<Drop>(&decision)) return "drop: " + d->diagnostic;
  if (const auto* r = std::get_if<Reject>(&decision)) return "reject: " + r->message;
  if (const auto* q = std::get_if<QueryFullscreen>(&decision)) return "query " + q->window;
  if (const auto* r = std::get_if<ReportState>(&decision)) {
    return std::string("report ") + (r->locked ? "locked" : "unlocked") + (r->plate ? " " + quillora::app::to_json(*r->plate).dump() : "") +
           (r->applied == 0 ? "" : " applied " + std::to_string(r->applied));
  }
  if (const auto* f = std::get_if<ReportField>(&decision)) {
    if (!f->field) return "field none";
    return std::string("field ") + (f->field->axis == quillora::scroll::Axis::vertical ? "vertical " : "horizontal ") +
           std::to_string(f->field->spacing) + " " + std::to_string(f->field->offset);
  }
  if (const auto* d = std::get_if<ReportDrawn>(&decision)) return "drawn " + d->drawn.name;
  if (const auto* d = std::get_if<ReportStill>(&decision)) return "still " + d->png_base64.value_or("none");
  if (const auto* p = std::get_if<SavePlate>(&decision)) return "save " + p->stem + " " + p->png_base64;
  if (std::holds_alternative<QueryControl>(decision)) return "control status";
  if (const auto* c = std::get_if<SetControl>(&decision)) return std::string("control ") + (c->on ? "on" : "off");
  if (std::holds_alternative<NewJoinCode>(decision)) return "new join code";
  if (const auto* r = std::get_if<RemoveDevice>(&decision)) return "remove " + r->name;
  return std::string("set ") + (std::get<quillora::app::SetFullscreen>(decision).value ? "true" : "false");
}

struct Case {
  const char* what;
  std::string message;
  std::string expected;  // exact, or a prefix when it ends with "*"
};

}  // namespace

TEST(Bridge, DecidesEachRequest) {
  const std::string wrong(kToken.size(), 'a');
  const std::string good_query = request(kToken, "main", "isFullscreen", "{}");
  const Case cases[] = {
      {"query", good_query, "query main"},
      {"set on", request(kToken, "main", "setFullscreen", R"({"fullscreen": true})"), "set true"},
      {"set off", request(kToken, "main", "setFullscreen", R"({"fullscreen": false})"), "set false"},
      {"query without args", R"({"token":")" + std::string(kToken) + R"(","window":"main","operation":"isFullscreen"})",
       "query main"},
      {"wrong token", request(wrong, "main", "setFullscreen", R"({"fullscreen": true})"),
       "drop: bridge: request with a wrong token dropped"},
      {"token one character short", request(kToken.substr(1), "main", "isFullscreen", "{}"),
       "drop: bridge: request with a wrong token dropped"},
      {"empty token", request("", "main", "isFullscreen", "{}"), "drop: bridge: request with a wrong token dropped"},
      {"missing token", R"({"window": "main", "operation": "isFullscreen", "args": {}})",
       "drop: bridge: request without a token dropped"},
      {"token not a string", R"({"token": 7, "window": "main", "operation": "isFullscreen", "args": {}})",
       "drop: bridge: request without a token dropped"},
      {"wrong token outranks unknown label", request(wrong, "side", "close", "{}"),
       "drop: bridge: request with a wrong token dropped"},
      {"unknown label", request(kToken, "side", "isFullscreen", "{}"), R"(reject: window "side" not found)"},
      {"label case matters", request(kToken, "Main", "isFullscreen", "{}"), R"(reject: window "Main" not found)"},
      {"report locked with a plate",
       request(kToken, "main", "reportState", R"({"locked": true, "plate": {"backgroundColor": "#0047BB"}})"),
       R"(report locked {"backgroundColor":"#0047bb"})"},
      {"report unlocked", request(kToken, "main", "reportState", R"({"locked": false})"), "report unlocked"},
      {"report of the host's messages applied", request(kToken, "main", "reportState", R"({"locked": false, "applied": 7})"),
       "report unlocked applied 7"},
      {"report applied that is no whole number",
       request(kToken, "main", "reportState", R"({"locked": false, "applied": -1})"),
       R"(reject: malformed request: "args.applied" must be a whole number)"},
      {"report without locked", request(kToken, "main", "reportState", "{}"),
       R"(reject: malformed request: "args.locked" must be a boolean)"},
      {"report with a plate that is no object", request(kToken, "main", "reportState", R"({"locked": true, "plate": "blue"})"),
       R"(reject: malformed request: "args.plate" must be an object)"},
      {"field", request(kToken, "main", "reportField", R"({"field": {"axis": "vertical", "spacing": 1061, "offset": 4244}})"),
       "field vertical 1061 4244"},
      {"field across", request(kToken, "main", "reportField", R"({"field": {"axis": "horizontal", "spacing": 1920, "offset": 0}})"),
       "field horizontal 1920 0"},
      {"no field", request(kToken, "main", "reportField", R"({"field": null})"), "field none"},
      {"field missing", request(kToken, "main", "reportField", "{}"), "reject: malformed request: *"},
      {"field of another axis", request(kToken, "main", "reportField", R"({"field": {"axis": "diagonal", "spacing": 1, "offset": 0}})"),
       "reject: malformed request: *"},
      {"field spacing zero", request(kToken, "main", "reportField", R"({"field": {"axis": "vertical", "spacing": 0, "offset": 0}})"),
       "reject: malformed request: *"},
      {"field offset fractional", request(kToken, "main", "reportField", R"({"field": {"axis": "vertical", "spacing": 9, "offset": 1.5}})"),
       "reject: malformed request: *"},
      {"field offset beyond int", request(kToken, "main", "reportField", R"({"field": {"axis": "vertical", "spacing": 9, "offset": 1e12}})"),
       "reject: malformed request: *"},
      {"drawn", request(kToken, "main", "reportDrawn", R"({"drawn": {"name": "corners", "plate": {}, "width": 10, "height": 10,
        "ratio": 1, "mmPerDevicePx": null, "confirmed": false, "markers": [], "chart": null}})"), "drawn corners"},
      {"drawn that describes no plate", request(kToken, "main", "reportDrawn", R"({"drawn": {"name": "corners"}})"),
       R"(reject: malformed request: "args.drawn" is no description of a plate)"},
      {"drawn no object", request(kToken, "main", "reportDrawn", R"({"drawn": []})"),
       R"(reject: malformed request: "args.drawn" must be an object)"},
      {"drawn too long", request(kToken, "main", "reportDrawn", R"({"drawn": {"name": ")" + std::string(300'000, 'x') + "\"}}"),
       R"(reject: malformed request: "args.drawn" is too long)"},
      {"still", request(kToken, "main", "reportStill", R"({"png": "iVBORw0KGgo="})"), "still iVBORw0KGgo="},
      {"no still", request(kToken, "main", "reportStill", R"({"png": null})"), "still none"},
      {"still no string", request(kToken, "main", "reportStill", R"({"png": 7})"),
       R"(reject: malformed request: "args.png" must be null or a string)"},
      {"save", request(kToken, "main", "savePlate", R"({"png": "iVBORw0KGgo=", "stem": "pattern1-add-on-009933"})"),
       "save pattern1-add-on-009933 iVBORw0KGgo="},
      {"save without a picture", request(kToken, "main", "savePlate", R"({"png": null, "stem": "plate"})"),
       R"(reject: malformed request: "args.png" must be a string)"},
      {"save under a path", request(kToken, "main", "savePlate", R"({"png": "iVBORw0KGgo=", "stem": "../../.bashrc"})"),
       R"(reject: malformed request: "args.stem" must be 1 to 64 of a-z, 0-9 and -)"},
      {"save in capitals", request(kToken, "main", "savePlate", R"({"png": "iVBORw0KGgo=", "stem": "Plate"})"),
       "reject: malformed request: *"},
      {"save with no stem", request(kToken, "main", "savePlate", R"({"png": "iVBORw0KGgo=", "stem": ""})"),
       "reject: malformed request: *"},
      {"save with a long stem", request(kToken, "main", "savePlate", R"({"png": "iVBORw0KGgo=", "stem": ")" + std::string(65, 'a') + R"("})"),
       "reject: malformed request: *"},
      {"control status", request(kToken, "main", "controlStatus", "{}"), "control status"},
      {"control on", request(kToken, "main", "setControl", R"({"on": true})"), "control on"},
      {"control off", request(kToken, "main", "setControl", R"({"on": false})"), "control off"},
      {"control not a boolean", request(kToken, "main", "setControl", R"({"on": 1})"),
       R"(reject: malformed request: "args.on" must be a boolean)"},
      {"new join code", request(kToken, "main", "newJoinCode", "{}"), "new join code"},
      {"remove a device", request(kToken, "main", "removeDevice", R"({"name": "phone-1"})"), "remove phone-1"},
      {"remove without a name", request(kToken, "main", "removeDevice", R"({"name": 1})"),
       R"(reject: malformed request: "args.name" must be a string)"},
      {"forbidden close", request(kToken, "main", "close", "{}"), R"(reject: window operation "close" not permitted)"},
      {"forbidden setTitle", request(kToken, "main", "setTitle", R"({"title": "x"})"),
       R"(reject: window operation "setTitle" not permitted)"},
      // Nothing is answered before the token is known to be right, whatever the shape; text
      // that is no JSON but starts with the right token is the bridge script's own and is
      // answered, so the page's promise settles.
      {"truncated JSON after the right token", R"({"token": ")" + std::string(kToken) + R"(", "window": )",
       "reject: malformed request: not valid JSON"},
      {"a lone surrogate after the right token",
       R"({"token":")" + std::string(kToken) + R"(","window":"main","operation":"x\ud800","args":{}})",
       "reject: malformed request: not valid JSON"},
      {"a lone surrogate after a wrong token",
       R"({"token":")" + wrong + R"(","window":"main","operation":"x\ud800","args":{}})",
       "drop: bridge: malformed request dropped"},
      {"a lone surrogate after a token one character short",
       R"({"token":")" + std::string(kToken.substr(1)) + R"(","window":"\ud800"})", "drop: bridge: malformed request dropped"},
      {"the token not first", R"({"window":"\ud800","token":")" + std::string(kToken) + R"("})",
       "drop: bridge: malformed request dropped"},
      {"empty message", "", "drop: bridge: malformed request dropped"},
      {"number beyond a double", R"({"token": 1e3556})", "drop: bridge: malformed request dropped"},
      {"not an object", R"(["main", "isFullscreen"])", "drop: bridge: malformed request dropped"},
      {"a string", R"("isFullscreen")", "drop: bridge: malformed request dropped"},
      {"window not a string", R"({"token":")" + std::string(kToken) + R"(","window":1,"operation":"isFullscreen"})",
       R"(reject: malformed request: "window" must be a string)"},
      {"operation missing", R"({"token":")" + std::string(kToken) + R"(","window":"main"})",
       R"(reject: malformed request: "operation" must be a string)"},
      {"args not an object", request(kToken, "main", "isFullscreen", "[]"),
       R"(reject: malformed request: "args" must be an object)"},
      {"fullscreen not a boolean", request(kToken, "main", "setFullscreen", R"({"fullscreen": "yes"})"),
       R"(reject: malformed request: "args.fullscreen" must be a boolean)"},
      {"fullscreen missing", request(kToken, "main", "setFullscreen", "{}"),
       R"(reject: malformed request: "args.fullscreen" must be a boolean)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = describe(decide(c.message, kToken));
    const std::string expected = c.expected;
    if (expected.ends_with('*')) {
      EXPECT_TRUE(got.starts_with(expected.substr(0, expected.size() - 1))) << got;
    } else {
      EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(got.find(kToken), std::string::npos) << "a reply or line quotes the token";
  }
}

TEST(Bridge, NoTokenMeansNothingIsAccepted) {
  // A host that failed to draw a token must not open the bridge to an empty one.
  EXPECT_TRUE(std::holds_alternative<Drop>(decide(request("", "main", "isFullscreen", "{}"), "")));
}

TEST(Bridge, TokenComparison) {
  EXPECT_TRUE(tokens_equal(kToken, std::string(kToken)));
  EXPECT_FALSE(tokens_equal(kToken, kToken.substr(0, 63)));
  std::string last_differs(kToken);
  last_differs.back() = '1';
  EXPECT_FALSE(tokens_equal(kToken, last_differs));
  EXPECT_TRUE(tokens_equal("", ""));
}
