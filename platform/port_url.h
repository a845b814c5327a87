#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A serial port on a network serial server, named by URL in place of a device path:
// "rfc2217://HOST:PORT" (Telnet with the COM-PORT option) or "socket://HOST:PORT" (raw bytes).
// HOST is a name, an IPv4 address or an IPv6 address in brackets.
enum class NetworkPortKind { Rfc2217, RawSocket };

struct NetworkPortAddress {
    NetworkPortKind Kind = NetworkPortKind::Rfc2217;
    std::string Host;  // without the brackets of an IPv6 address
    uint16_t Port = 0;
};

// Whether the name starts with one of the two schemes (in any case): such a name is never a device
// path, even when the rest does not parse.
bool IsNetworkPortName(const std::string& name);
// The scheme of a name that starts as a URL does ("tcp" of "tcp://host:4001"), in any case;
// empty for any other name.
std::string UrlScheme(const std::string& name);
// Nothing when the name is no well-formed URL of either kind.
std::optional<NetworkPortAddress> ParseNetworkPortName(const std::string& name);
// "host:4001", "[::1]:4001", as messages and the trace name the server.
std::string NetworkAddressText(const NetworkPortAddress& address);
