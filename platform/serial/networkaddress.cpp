#include "platform/serial/networkaddress.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view kRfc2217 = "rfc2217://";
constexpr std::string_view kRawTcp = "tcp://";

// Lower-cases the text but not the prefix, so prefix must be given in lower case. The size test
// has to come first, as std::equal reads as many characters of text as prefix holds.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char p, char t) { return std::tolower((unsigned char)t) == p; });
}

bool ValidPort(std::string_view port) {
  // At most five digits keep std::stoi from overflowing: 99999 is the largest value it can meet,
  // and the range test then refuses it.
  if (port.empty() || port.size() > 5) return false;
  // std::stoi would accept a sign, leading blanks or trailing letters, as in "+80" or "80x", so
  // these are refused before it runs.
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int value = std::stoi(std::string(port));
  return value >= 1 && value <= 65535;
}

bool ValidHostName(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 may be.
    return std::isalnum((unsigned char)c) || c == '.' || c == '-' || c == '_';
  });
}

// Hex digits, colons and dots, then perhaps a zone: "%" and an interface name.
bool ValidIpv6(std::string_view host) {
  const std::size_t percent = host.find('%');
  // Without a zone percent is npos, and substr then gives the whole host. fe80::1%eth0 splits into
  // fe80::1 and eth0; a "%" with nothing after it is refused, as ValidHostName wants at least one
  // character.
  const std::string_view address = host.substr(0, percent);
  const bool zoneOk = percent == std::string_view::npos || ValidHostName(host.substr(percent + 1));
  return zoneOk && address.find(':') != std::string_view::npos &&
         std::all_of(address.begin(), address.end(), [](char c) {
           return std::isxdigit((unsigned char)c) || c == ':' || c == '.';
         });
}

}  // namespace

bool IsNetworkAddress(const std::string& text) {
  return StartsWithNoCase(text, kRfc2217) || StartsWithNoCase(text, kRawTcp);
}

std::optional<NetworkAddress> ParseNetworkAddress(const std::string& text, std::string& error) {
  NetworkAddress address;
  std::string_view rest = text;
  if (StartsWithNoCase(rest, kRfc2217)) {
    // The protocol is not set here: the one that a new NetworkAddress starts with stands for this
    // scheme.
    rest.remove_prefix(kRfc2217.size());
  } else if (StartsWithNoCase(rest, kRawTcp)) {
    address.protocol = NetworkAddress::Protocol::RawTcp;
    rest.remove_prefix(kRawTcp.size());
  } else {
    error = text + ": not rfc2217://HOST:PORT or tcp://HOST:PORT";
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view host;
  std::string_view port;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    // The size test guards the look at the character after the bracket, which "[::1]" does not
    // have.
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      error = text + ": an IPv6 address goes in brackets, followed by :PORT";
      return std::nullopt;
    }
    // In "[::1]:2217" the bracket closes at 4, so the host is the 3 characters from 1, "::1", and
    // the port starts at 6.
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
    if (!ValidIpv6(host)) {
      error = text + ": '" + std::string(host) + "' is no IPv6 address";
      return std::nullopt;
    }
  } else {
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
      error = text + ": the port number is missing (HOST:PORT)";
      return std::nullopt;
    }
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // A colon left in the host means an IPv6 address without brackets, where the port cannot be
    // told from the last group: "::1:23" would split into "::1" and "23".
    if (host.find(':') != std::string_view::npos) {
      error = text + ": an IPv6 address goes in brackets ([::1]:PORT)";
      return std::nullopt;
    }
    if (!ValidHostName(host)) {
      error = text + ": '" + std::string(host) + "' is no host name or address";
      return std::nullopt;
    }
  }
  if (!ValidPort(port)) {
    error = text + ": '" + std::string(port) + "' is no port number (1 to 65535)";
    return std::nullopt;
  }
  // host and port are views into text, so they are copied for the result to outlive it. The port
  // stays as typed, leading zeros included.
  address.host = std::string(host);
  address.port = std::string(port);
  return address;
}

std::string NetworkAddressText(const NetworkAddress& address) {
  // A colon marks an IPv6 host, since ValidHostName lets none through. Without brackets the text
  // would not parse again.
  const bool ipv6 = address.host.find(':') != std::string::npos;
  return std::string(address.protocol == NetworkAddress::Protocol::Rfc2217 ? kRfc2217 : kRawTcp) +
         (ipv6 ? "[" + address.host + "]" : address.host) + ":" + address.port;
}
