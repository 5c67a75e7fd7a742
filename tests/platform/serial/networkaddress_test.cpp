// Network port addresses as users type them.
#include "platform/serial/networkaddress.h"

#include <gtest/gtest.h>

namespace {

using Protocol = NetworkAddress::Protocol;

TEST(NetworkAddress, WellFormedAddressesParseAndPrintBack) {
  const struct {
    std::string text;
    NetworkAddress address;
    // Empty when printing gives the text back unchanged. The last case differs: the scheme is
    // printed in lower case and the closing slash is dropped.
    std::string printed;
  } cases[] = {
      {"rfc2217://127.0.0.1:2000", {Protocol::Rfc2217, "127.0.0.1", "2000"}, ""},
      {"tcp://lab-pi.local:4001", {Protocol::RawTcp, "lab-pi.local", "4001"}, ""},
      {"rfc2217://[::1]:7000", {Protocol::Rfc2217, "::1", "7000"}, ""},
      {"TCP://[fe80::1%eth0]:23/",
       {Protocol::RawTcp, "fe80::1%eth0", "23"},
       "tcp://[fe80::1%eth0]:23"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto parsed = ParseNetworkAddress(c.text, error);
    // Ends the test on a failed parse, since the lines below dereference the result.
    ASSERT_TRUE(parsed) << c.text << ": " << error;
    EXPECT_EQ(*parsed, c.address) << c.text;
    EXPECT_EQ(NetworkAddressText(*parsed), c.printed.empty() ? c.text : c.printed);
    EXPECT_TRUE(IsNetworkAddress(c.text));
  }
}

// Ports go from 1 to 65535 in digits alone, so 0, 65536 and 12a are refused alike. An IPv6 host
// needs brackets, because its own colons hide where the port begins.
TEST(NetworkAddress, MalformedAddressesSayWhatIsWrong) {
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"rfc2217://host", "port number is missing"},
      {"rfc2217://host:", "no port number"},
      {"tcp://host:65536", "no port number"},
      {"tcp://host:0", "no port number"},
      {"tcp://host:12a", "no port number"},
      {"rfc2217://::1:2000", "brackets"},
      {"rfc2217://[::1]2000", "brackets"},
      {"rfc2217://[zz]:1", "no IPv6 address"},
      {"tcp://:2000", "no host name"},
      {"tcp://a b:2000", "no host name"},
      {"tcp://x;rm -rf:1", "no host name"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseNetworkAddress(c.text, error)) << c.text;
    // Compares a part of the message only, so the wording around it may change.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
  }
  EXPECT_FALSE(IsNetworkAddress("/dev/ttyUSB0"));
  // A known scheme is not enough: both slashes must follow the colon.
  EXPECT_FALSE(IsNetworkAddress("rfc2217:/host:1"));
}

}  // namespace
