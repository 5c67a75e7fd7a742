// varvik-sniff's command line: what each call asks for, and each bad argument's message.
#include "sniff/sniffoptions.h"

#include <gtest/gtest.h>

namespace {

using Action = SniffOptions::Action;

// Hands the parser whole argument lists and checks the options it returns: first the action, then
// the fields or the error text. A recording, Wireshark's extcap calls and the refused command
// lines go through the same function, so the action tells them apart. Where fields are read
// afterwards, an ASSERT on the action ends the test first and prints the parser's own error.
TEST(SniffOptions, ARecordingTakesEveryOptionInBothForms) {
  const SniffOptions o =
      ParseSniffOptions({"--port", "/dev/ttyUSB0", "--port=/tmp/bus/node4", "--baud", "12000000",
                         "--frame-gap=2.5", "--protocol", "modbus-rtu", "-w", "bus.pcapng",
                         "--rotate-mb", "16", "--keep=4", "--duration", "0.5"});
  ASSERT_EQ(o.action, Action::Record) << o.error;
  // A repeated --port adds to the list instead of replacing it, in the order given and whichever
  // form each one takes.
  EXPECT_EQ(o.ports, (std::vector<std::string>{"/dev/ttyUSB0", "/tmp/bus/node4"}));
  EXPECT_EQ(o.baud, 12000000);
  // 2.5, like 0.5 below, has an exact binary value, so comparing for equality is sound.
  EXPECT_EQ(o.frameGapMs, 2.5);
  EXPECT_TRUE(o.modbus);
  EXPECT_EQ(o.output, "bus.pcapng");
  EXPECT_EQ(o.rotateMb, 16u);
  EXPECT_EQ(o.keep, 4u);
  EXPECT_EQ(o.durationS, 0.5);
}

TEST(SniffOptions, WiresharksCallsAskForTheirActionWithTheSameOptionNames) {
  // The version comes along with the call and must neither be refused nor change the action.
  EXPECT_EQ(ParseSniffOptions({"--extcap-interfaces", "--extcap-version=4.0"}).action,
            Action::ExtcapInterfaces);
  EXPECT_EQ(ParseSniffOptions({"--extcap-dlts", "--extcap-interface", "varvik_ttyrs3"}).action,
            Action::ExtcapDlts);
  EXPECT_EQ(ParseSniffOptions({"--extcap-config", "--extcap-interface", "varvik_ttyrs3"}).action,
            Action::ExtcapConfig);
  // An option Wireshark leaves empty is its default.
  const SniffOptions capture =
      ParseSniffOptions({"--capture", "--extcap-interface", "varvik_ttyrs3", "--fifo", "/tmp/f",
                         "--baud", "19200", "--frame-gap", "", "--protocol", "none"});
  ASSERT_EQ(capture.action, Action::ExtcapCapture) << capture.error;
  EXPECT_EQ(capture.fifo, "/tmp/f");
  // 0 stands for the default here. It can only come from an empty or absent value, as a typed 0 is
  // refused in the table below.
  EXPECT_EQ(capture.frameGapMs, 0);
  EXPECT_FALSE(capture.modbus);
}

TEST(SniffOptions, EachBadArgumentSaysWhatIsWrong) {
  const std::vector<std::string> good = {"--port", "/dev/ttyS0", "--baud",
                                         "9600",   "-w",         "f.pcapng"};
  // Puts the complete recording in front, so the added arguments are the only fault. An added
  // --baud is therefore the second one: 9600 is followed by fast, and the error must name fast. It
  // also leaves a bare --duration last, with no value to take.
  const auto with = [&good](std::vector<std::string> more) {
    more.insert(more.begin(), good.begin(), good.end());
    return more;
  };
  // The first three rows each leave out one option a recording needs, and the last two do so for a
  // capture.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--baud", "9600", "-w", "f.pcapng"}, "--port is missing: which port to record"},
      {{"--port", "/dev/ttyS0", "-w", "f.pcapng"}, "--baud is missing: the line's baud rate"},
      {{"--port", "/dev/ttyS0", "--baud", "9600"}, "-w is missing: the file to write"},
      {with({"--baud", "fast"}), "--baud fast: needs a whole number from 50 to 20000000"},
      {with({"--baud", "20000001"}), "--baud 20000001: needs a whole number from 50 to 20000000"},
      {with({"--frame-gap", "0"}), "--frame-gap 0: needs milliseconds above 0, up to 60000"},
      {with({"--frame-gap", "1e9"}), "--frame-gap 1e9: needs milliseconds above 0, up to 60000"},
      {with({"--protocol", "modbus"}), "--protocol modbus: needs none or modbus-rtu"},
      {with({"--rotate-mb", "0"}), "--rotate-mb 0: needs a whole number of MiB from 1 to 1048576"},
      {with({"--keep", "3"}), "--keep needs --rotate-mb"},
      {with({"--duration", "-1"}), "--duration -1: needs seconds above 0"},
      {with({"--duration"}), "--duration needs seconds above 0"},
      {with({"--verbose"}), "unknown option --verbose"},
      {with({"extra"}), "unknown option extra"},
      {{"--capture", "--fifo", "/tmp/f"}, "--extcap-interface is missing"},
      {{"--capture", "--extcap-interface", "varvik_ttyrs3"}, "--fifo is missing"},
  };
  for (const auto& c : cases) {
    const SniffOptions o = ParseSniffOptions(c.arguments);
    // EXPECT lets the remaining rows run after a failure; the expected text tells which row it
    // was.
    EXPECT_EQ(o.action, Action::Fail) << c.error;
    EXPECT_EQ(o.error, c.error);
  }
}

}  // namespace
