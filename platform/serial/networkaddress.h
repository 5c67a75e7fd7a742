#pragma once
// Ports on another computer are named by address where a device goes:
// rfc2217://HOST:PORT (Telnet with COM Port Control) or tcp://HOST:PORT (raw
// bytes). HOST is a name, an IPv4 address or an IPv6 address in brackets.

#include <optional>
#include <string>

struct NetworkAddress {
  enum class Protocol { Rfc2217, RawTcp };
  Protocol protocol = Protocol::Rfc2217;
  std::string host;  // without brackets
  std::string port;  // decimal, 1 to 65535

  bool operator==(const NetworkAddress&) const = default;
};

// Whether text names a network port (it starts with one of the schemes),
// well formed or not.
bool IsNetworkAddress(const std::string& text);
// The address text names; none when it is malformed, with why in error.
std::optional<NetworkAddress> ParseNetworkAddress(const std::string& text, std::string& error);
// The address as text again, with its scheme.
std::string NetworkAddressText(const NetworkAddress& address);
