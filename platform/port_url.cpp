/*
 * Tells network port URLs from other names and splits them into kind, host and port number. One
 * table of schemes serves both the name check and the parser, so a name can count as a network
 * port and still fail to parse. The parser gives an address only when host and port both pass
 * their checks in full.
 */
#include "platform/port_url.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace {

struct Scheme {
    std::string_view Prefix;
    NetworkPortKind Kind;
};
// Prefixes must be in lower case: SchemeOf lowers only the name's characters before comparing.
constexpr Scheme Schemes[] = {{"rfc2217://", NetworkPortKind::Rfc2217}, {"socket://", NetworkPortKind::RawSocket}};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const Scheme* SchemeOf(const std::string& name)
{
    for (const Scheme& scheme : Schemes)
        if (name.size() >= scheme.Prefix.size() &&
            std::equal(scheme.Prefix.begin(), scheme.Prefix.end(), name.begin(),
                       [](char a, char b) { return a == Lower(b); }))
            return &scheme;
    return nullptr;
}

bool Alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A host name or IPv4 address: what a resolver takes, and nothing a shell or a URL would read more
// into.
bool HostName(std::string_view host)
{
    return !host.empty() && host.size() <= 253 && host.front() != '-' && host.front() != '.' &&
           std::all_of(host.begin(), host.end(), [](char c) { return Alnum(c) || c == '-' || c == '.' || c == '_'; });
}

bool Ipv6Literal(std::string_view host)
{
    return host.size() >= 2 && host.size() <= 45 && host.find(':') != std::string_view::npos &&
           std::all_of(host.begin(), host.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
           });
}

} // namespace

bool IsNetworkPortName(const std::string& name) { return SchemeOf(name) != nullptr; }

std::string UrlScheme(const std::string& name)
{
    const auto end = name.find("://");
    // A name that starts with "://" has no scheme to return.
    if (end == std::string::npos || end == 0)
        return {};
    const bool letters = std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(end), [](char c) {
        return Alnum(c) || c == '+' || c == '-' || c == '.';
    });
    return letters ? name.substr(0, end) : std::string();
}

std::optional<NetworkPortAddress> ParseNetworkPortName(const std::string& name)
{
    const Scheme* scheme = SchemeOf(name);
    if (!scheme)
        return std::nullopt;
    std::string_view rest(name);
    rest.remove_prefix(scheme->Prefix.size());
    // A trailing slash is how URLs are often written; nothing may follow it.
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    // The last colon is the separator, since an IPv6 host has colons of its own: "[::1]:4001"
    // splits into "[::1]" and "4001".
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    const std::string_view port = rest.substr(colon + 1);
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed)
        host = host.substr(1, host.size() - 2);
    // An IPv6 address without brackets ends here, because HostName takes no colon: "::1:4001"
    // leaves the host "::1", which is refused.
    if (bracketed ? !Ipv6Literal(host) : !HostName(host))
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so end must be the end of the
    // text: "40x" is refused. The limit of five characters also refuses "004001", though its value
    // is in range.
    if (port.empty() || port.size() > 5 || error != std::errc() || end != port.data() + port.size() || value == 0 ||
        value > 65535)
        return std::nullopt;
    return NetworkPortAddress{scheme->Kind, std::string(host), static_cast<uint16_t>(value)};
}

std::string NetworkAddressText(const NetworkPortAddress& address)
{
    const bool v6 = address.Host.find(':') != std::string::npos;
    return (v6 ? "[" + address.Host + "]" : address.Host) + ":" + std::to_string(address.Port);
}
