#include "startup/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "startup/start_record.hpp"

using namespace quillora::startup;

namespace {

// The part of the start record the commands make, as the core would write it.
std::string asked(const StartOptions& options) {
  nlohmann::json record = nlohmann::json::object();
  const auto plate = quillora::app::plate_change(options.commands);
  if (!quillora::app::is_empty(plate)) record["plate"] = quillora::app::to_json(plate);
  for (const auto& command : options.commands) {
    if (const auto* lock = std::get_if<quillora::app::SetLock>(&command)) record["locked"] = lock->value;
  }
  if (asks_fullscreen(options.commands)) record["fullscreen"] = true;
  return record.dump();
}

// What a command line comes to, as one text: the task, the start record its commands make,
// then the monitor and automation when asked for; or "error: <message>".
std::string outcome(std::vector<std::string_view> arguments) {
  const auto parsed = parse_command_line(arguments);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return "error: " + error->message;
  const auto& line = std::get<CommandLine>(parsed);
  static const char* const kTasks[] = {"run", "help", "version", "list-monitors", "list-plates", "export"};
  std::string text = std::string(kTasks[static_cast<int>(line.task)]) + " " + asked(line.options);
  if (line.options.marker_size_mm) text += " size " + std::to_string(*line.options.marker_size_mm) + "mm";
  if (line.options.monitor) text += " monitor " + std::to_string(*line.options.monitor);
  if (line.options.automation) text += " automation";
  if (!line.options.record) text += " no-record";
  if (line.options.record_dir) text += " record-dir " + *line.options.record_dir;
  const quillora::control::ControlSettings& control = line.options.control;
  if (control.on) text += " control";
  if (!control.name.empty()) text += " name " + control.name;
  if (!control.allowed.this_computer_only()) {
    text += " from";
    for (const char* sender : {"192.168.1.5", "fd00::1", "127.0.0.1"}) {
      if (control.allowed.allows(std::string_view(sender))) text += std::string(" ") + sender;
    }
  }
  if (control.key_file) text += " key " + control.key_file->string();
  if (control.osc_port != 9000 || control.http_port != 9080) {
    text += " ports " + std::to_string(control.osc_port) + " " + std::to_string(control.http_port);
  }
  if (control.osc_tcp_port) text += " tcp " + std::to_string(*control.osc_tcp_port);
  if (control.multicast_group) text += " multicast " + *control.multicast_group + ":" + std::to_string(control.multicast_port);
  if (line.options.command_pipe) text += " pipe " + *line.options.command_pipe;
  const ExportOptions& exports = line.options.exports;
  if (exports.markers_csv) text += " csv " + *exports.markers_csv;
  if (exports.png) text += " png " + *exports.png;
  if (exports.resolution) text += " at " + std::to_string(exports.resolution->width) + "x" + std::to_string(exports.resolution->height);
  return text;
}

struct Case {
  std::vector<std::string_view> arguments;
  std::string expected;
};

}  // namespace

TEST(CommandLine, ReadsGoodLines) {
  const Case cases[] = {
      {{}, "run {}"},
      {{"--background", "#0047bb", "--layout", "pattern3", "--glyph", "square"},
       R"(run {"plate":{"backgroundColor":"#0047bb","backgroundPattern":null,"iconName":"square","keyBrightness":0.0,"markersPattern":"pattern3"}})"},
      {{"--background=blue", "--marker-colour", "white"},
       R"(run {"plate":{"backgroundColor":"#0047bb","backgroundPattern":null,"iconColor":"#ffffff","keyBrightness":0.0}})"},
      {{"--marker-colour", "#0AF"}, R"(run {"plate":{"iconColor":"#00aaff"}})"},
      {{"--background", "grey"}, R"(run {"plate":{"backgroundColor":"#2e2e2e","backgroundPattern":null,"keyBrightness":0.0}})"},
      {{"--size", "10"}, R"(run {"plate":{"iconSize":10.0}})"},
      {{"--size=100"}, R"(run {"plate":{"iconSize":100.0}})"},
      {{"--size", "42.5"}, R"(run {"plate":{"iconSize":42.5}})"},
      {{"--size", "25mm"}, "run {} size 25.000000mm"},
      {{"--size=0.5mm"}, "run {} size 0.500000mm"},
      {{"--size", "25mm", "--size", "40"}, R"(run {"plate":{"iconSize":40.0}})"},
      {{"--size", "40", "--size", "25mm"}, "run {} size 25.000000mm"},
      {{"--layout", "pattern4", "--glyph", "round"}, R"(run {"plate":{"iconName":"round","markersPattern":"pattern4"}})"},
      {{"--layout=none"}, R"(run {"plate":{"markersPattern":"none"}})"},
      {{"--scroll", "vertical"}, R"(run {"plate":{"infiniteScroll":true,"infiniteScrollHorizontal":false}})"},
      {{"--scroll", "horizontal"}, R"(run {"plate":{"infiniteScroll":false,"infiniteScrollHorizontal":true}})"},
      {{"--scroll", "none"}, R"(run {"plate":{"infiniteScroll":false,"infiniteScrollHorizontal":false}})"},
      {{"--fullscreen"}, R"(run {"fullscreen":true})"},
      // Every setting the network takes is an option too, and means the same.
      {{"--key-brightness", "-1"}, R"(run {"plate":{"keyBrightness":-1.0}})"},
      {{"--key-brightness=-0.3333333"}, R"(run {"plate":{"keyBrightness":-0.3333333333333333}})"},
      {{"--key-brightness", "0"}, R"(run {"plate":{"keyBrightness":0.0}})"},
      {{"--chart", "checkerboard"}, R"(run {"plate":{"backgroundPattern":"checkerboard"}})"},
      {{"--chart=none"}, R"(run {"plate":{"backgroundPattern":null}})"},
      {{"--marker-inset", "5"}, R"(run {"plate":{"markerInset":"5%"}})"},
      {{"--marker-inset", "7.5%"}, R"(run {"plate":{"markerInset":"7.5%"}})"},
      {{"--marker-inset=12mm"}, R"(run {"plate":{"markerInset":"12mm"}})"},
      {{"--marker-inset", "none"}, R"(run {"plate":{"markerInset":null}})"},
      // The options apply in the table's order, whatever order they are given in: the plain
      // key first, then its brightness and a chart over it.
      {{"--key-brightness", "-2", "--chart", "grid", "--background", "white"},
       R"(run {"plate":{"backgroundColor":"#ffffff","backgroundPattern":"grid","keyBrightness":-2.0}})"},
      {{"--key-brightness", "-1", "--key-brightness", "-2"}, R"(run {"plate":{"keyBrightness":-2.0}})"},
      {{"--lock"}, R"(run {"fullscreen":true,"locked":true})"},
      {{"--monitor", "2", "--fullscreen"}, R"(run {"fullscreen":true} monitor 2)"},
      {{"--monitor=1"}, "run {} monitor 1"},
      {{"--glyph", "add", "--glyph", "close"}, R"(run {"plate":{"iconName":"close"}})"},
      {{"--automation"}, "run {} automation"},
      {{"--record-dir", "/srv/shots", "--no-record"}, "run {} no-record record-dir /srv/shots"},
      {{"--automation", "--command-pipe", "/tmp/q/commands"}, "run {} automation pipe /tmp/q/commands"},
      {{"--help"}, "help {}"},
      {{"-h"}, "help {}"},
      {{"--version"}, "version {}"},
      {{"--version", "--help"}, "help {}"},
      {{"--list-monitors", "--version"}, "version {}"},
      {{"--list-monitors"}, "list-monitors {}"},
      {{"--list-plates", "--list-monitors"}, "list-monitors {}"},
      {{"--list-plates"}, "list-plates {}"},
      {{"--control"}, "run {} control"},
      {{"--control", "--name", "car-3.front", "--control-from", "192.168.1.0/24,fd00::/8", "--control-key-file",
        "/etc/set.key", "--osc-port", "7000", "--http-port=65535"},
       "run {} control name car-3.front from 192.168.1.5 fd00::1 key /etc/set.key ports 7000 65535"},
      {{"--control-from", "127.0.0.1,192.168.1.0/24"}, "run {} from 192.168.1.5 127.0.0.1"},
      {{"--name", "stage_left", "--osc-port", "1"}, "run {} name stage_left ports 1 9080"},
      {{"--osc-tcp-port", "9100", "--control-multicast", "239.255.42.99"}, "run {} tcp 9100 multicast 239.255.42.99:9001"},
      {{"--control-multicast=224.0.0.251", "--multicast-port", "7001"}, "run {} multicast 224.0.0.251:7001"},
      {{"--export-markers", "plate.csv", "--glyph", "tag"}, R"(export {"plate":{"iconName":"tag"}} csv plate.csv)"},
      {{"--export-png=/tmp/a.png", "--resolution", "3840x2160"}, "export {} png /tmp/a.png at 3840x2160"},
      {{"--export-png", "a.png", "--resolution=1x16384"}, "export {} png a.png at 1x16384"},
      {{"--export-png", "a.png", "--list-monitors"}, "list-monitors {} png a.png"},
  };
  for (const Case& c : cases) {
    std::ostringstream name;
    for (auto a : c.arguments) name << a << ' ';
    EXPECT_EQ(outcome(c.arguments), c.expected) << name.str();
  }
}

TEST(CommandLine, RejectsBadLinesWithOneLineNamingTheOption) {
  const std::string colours = "#rrggbb or green, blue, black, grey, white, red";
  const std::string sizes = "a number of pixels from 10 to 100, or millimetres such as 25mm";
  const Case cases[] = {
      {{"--colour", "blue"}, "error: unknown option '--colour' (see --help)"},
      {{"--background=blue", "-x"}, "error: unknown option '-x' (see --help)"},
      {{"blue"}, "error: unexpected argument 'blue' (see --help)"},
      {{"--background"}, "error: --background needs a value: " + colours},
      {{"--background", "--fullscreen"}, "error: --background needs a value: " + colours},
      {{"--background", "teal"}, "error: --background accepts " + colours + ", not 'teal'"},
      {{"--background", "#0047b"}, "error: --background accepts " + colours + ", not '#0047b'"},
      {{"--background", "#0047bg"}, "error: --background accepts " + colours + ", not '#0047bg'"},
      {{"--background", "Blue"}, "error: --background accepts " + colours + ", not 'Blue'"},
      {{"--background="}, "error: --background accepts " + colours + ", not ''"},
      {{"--marker-colour", "0047bb"}, "error: --marker-colour accepts " + colours + ", not '0047bb'"},
      {{"--glyph", "star"}, "error: --glyph accepts add, close, ellipse, square, round or tag, not 'star'"},
      {{"--layout", "pattern6"},
       "error: --layout accepts pattern1, pattern2, pattern3, pattern4, pattern5 or none, not 'pattern6'"},
      {{"--size", "9.99"}, "error: --size accepts " + sizes + ", not '9.99'"},
      {{"--size", "100.5"}, "error: --size accepts " + sizes + ", not '100.5'"},
      {{"--size", "-50"}, "error: --size accepts " + sizes + ", not '-50'"},
      {{"--size", "5e1"}, "error: --size accepts " + sizes + ", not '5e1'"},
      {{"--size", "50."}, "error: --size accepts " + sizes + ", not '50.'"},
      {{"--size", "nan"}, "error: --size accepts " + sizes + ", not 'nan'"},
      {{"--size", "0mm"}, "error: --size accepts " + sizes + ", not '0mm'"},
      {{"--size", "mm"}, "error: --size accepts " + sizes + ", not 'mm'"},
      {{"--size", "-3mm"}, "error: --size accepts " + sizes + ", not '-3mm'"},
      {{"--size", "25 mm"}, "error: --size accepts " + sizes + ", not '25 mm'"},
      {{"--size", "1inmm"}, "error: --size accepts " + sizes + ", not '1inmm'"},
      {{"--scroll", "diagonal"}, "error: --scroll accepts vertical, horizontal or none, not 'diagonal'"},
      {{"--key-brightness", "-0.5"},
       "error: --key-brightness accepts a number of stops from 0 to -3 in steps of 1/3, not '-0.5'"},
      {{"--key-brightness", "1"}, "error: --key-brightness accepts a number of stops from 0 to -3 in steps of 1/3, not '1'"},
      {{"--key-brightness"}, "error: --key-brightness needs a value: a number of stops from 0 to -3 in steps of 1/3"},
      {{"--chart", "zebra"}, "error: --chart accepts checkerboard, grid, stmap or none, not 'zebra'"},
      {{"--marker-inset", "30"},
       "error: --marker-inset accepts a percentage of the screen's shorter side from 0 to 25 (5 or 5%), millimetres from 0 "
       "to 100 (12mm) in steps of 1/10, or none, not '30'"},
      {{"--marker-inset", "12cm"},
       "error: --marker-inset accepts a percentage of the screen's shorter side from 0 to 25 (5 or 5%), millimetres from 0 "
       "to 100 (12mm) in steps of 1/10, or none, not '12cm'"},
      {{"--lock=on"}, "error: --lock takes no value"},
      {{"--monitor", "0"}, "error: --monitor accepts a monitor number from --list-monitors, not '0'"},
      {{"--monitor", "99999999999"},
       "error: --monitor accepts a monitor number from --list-monitors, not '99999999999'"},
      {{"--monitor"}, "error: --monitor needs a value: a monitor number from --list-monitors"},
      {{"--fullscreen=yes"}, "error: --fullscreen takes no value"},
      {{"--record-dir="}, "error: --record-dir accepts a folder, not ''"},
      {{"--command-pipe", "/tmp/q/commands"}, "error: --command-pipe needs --automation"},
      {{"--automation", "--command-pipe="}, "error: --command-pipe accepts the path of a named pipe, not ''"},
      {{"--help", "--size", "5"}, "error: --size accepts " + sizes + ", not '5'"},
      {{"--control=yes"}, "error: --control takes no value"},
      {{"--name", "two words"}, "error: --name accepts 1 to 63 letters, digits, '-', '_' or '.', not 'two words'"},
      {{"--name", "car*"}, "error: --name accepts 1 to 63 letters, digits, '-', '_' or '.', not 'car*'"},
      {{"--name="}, "error: --name accepts 1 to 63 letters, digits, '-', '_' or '.', not ''"},
      {{"--control-from", "192.168.1.0/33"},
       "error: --control-from accepts networks such as 192.168.1.0/24, separated by commas, not '192.168.1.0/33'"},
      {{"--control-from", "10.0.0.0/8,"},
       "error: --control-from accepts networks such as 192.168.1.0/24, separated by commas, not '10.0.0.0/8,'"},
      {{"--control-from", "stage.local"},
       "error: --control-from accepts networks such as 192.168.1.0/24, separated by commas, not 'stage.local'"},
      {{"--control-key-file="}, "error: --control-key-file accepts a file, not ''"},
      {{"--control-key-file"}, "error: --control-key-file needs a value: a file"},
      {{"--osc-port", "0"}, "error: --osc-port accepts a port number from 1 to 65535, not '0'"},
      {{"--osc-port", "65536"}, "error: --osc-port accepts a port number from 1 to 65535, not '65536'"},
      {{"--osc-tcp-port", "0"}, "error: --osc-tcp-port accepts a port number from 1 to 65535, not '0'"},
      {{"--multicast-port", "70000"}, "error: --multicast-port accepts a port number from 1 to 65535, not '70000'"},
      {{"--control-multicast", "192.168.1.20"},
       "error: --control-multicast accepts an IPv4 multicast group such as 239.255.42.99, not '192.168.1.20'"},
      {{"--control-multicast", "240.0.0.1"},
       "error: --control-multicast accepts an IPv4 multicast group such as 239.255.42.99, not '240.0.0.1'"},
      {{"--control-multicast", "ff02::1"},
       "error: --control-multicast accepts an IPv4 multicast group such as 239.255.42.99, not 'ff02::1'"},
      {{"--http-port", "+80"}, "error: --http-port accepts a port number from 1 to 65535, not '+80'"},
      {{"--http-port", "80x"}, "error: --http-port accepts a port number from 1 to 65535, not '80x'"},
      {{"--export-markers", "a.csv", "--export-png", "a.png"}, "error: --export-markers and --export-png go one at a time"},
      {{"--export-markers", "a.csv", "--resolution", "800x600"}, "error: --resolution needs --export-png"},
      {{"--export-png="}, "error: --export-png accepts a file, not ''"},
      {{"--export-png", "a.png", "--resolution", "3840×2160"},
       "error: --resolution accepts a size in pixels such as 3840x2160, not '3840×2160'"},
      {{"--export-png", "a.png", "--resolution", "0x10"}, "error: --resolution accepts a size in pixels such as 3840x2160, not '0x10'"},
      {{"--export-png", "a.png", "--resolution", "16385x10"},
       "error: --resolution accepts a size in pixels such as 3840x2160, not '16385x10'"},
      {{"--export-png", "a.png", "--resolution", "1920x"}, "error: --resolution accepts a size in pixels such as 3840x2160, not '1920x'"},
  };
  for (const Case& c : cases) {
    std::ostringstream name;
    for (auto a : c.arguments) name << a << ' ';
    const std::string result = outcome(c.arguments);
    EXPECT_EQ(result, c.expected) << name.str();
    EXPECT_EQ(result.find('\n'), std::string::npos) << name.str();
  }
}

TEST(CommandLine, HelpListsEveryOptionButTheTestOnlyOne) {
  const std::string help = help_text();
  for (const char* option : {"--background COLOUR", "--key-brightness STOPS", "--chart NAME", "--marker-colour COLOUR", "--glyph NAME", "--size SIZE",
                             "--layout NAME", "--scroll DIRECTION", "--fullscreen", "--lock", "--monitor N",
                             "--list-monitors", "--list-plates", "--help", "--version", "--control", "--name NAME",
                             "--control-from RANGES", "--control-key-file FILE", "--osc-port N", "--osc-tcp-port N",
                             "--control-multicast GROUP", "--multicast-port N", "--http-port N"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.find("automation"), std::string::npos);
  EXPECT_EQ(help.find("--command-pipe"), std::string::npos);
  EXPECT_TRUE(help.starts_with("Usage: quillora [OPTION]...\n"));
  EXPECT_EQ(version_text("0.2.1"), "Quillora 0.2.1\n");
}

TEST(CommandLine, TheStartRecordNamesTheMonitorAndWhetherItsSizeIsBelievable) {
  const Monitor real{.name = "U2720Q", .manufacturer = "DEL", .width = 1920, .height = 1080, .scale = 2,
                     .width_mm = 597, .height_mm = 336};
  EXPECT_EQ(start_record_json(&real),
            R"({"monitor":{"height":1080,"heightMm":336.0,"manufacturer":"DEL","name":"U2720Q","plausible":true,)"
            R"("scale":2,"width":1920,"widthMm":597.0}})");
  const Monitor fake{.name = "HDMI-1", .width = 1920, .height = 1080, .width_mm = 160, .height_mm = 90};
  EXPECT_EQ(start_record_json(&fake),
            R"({"monitor":{"height":1080,"heightMm":90.0,"manufacturer":"","name":"HDMI-1","plausible":false,)"
            R"("scale":1,"width":1920,"widthMm":160.0}})");
}
