#pragma once

#include <stdexcept>
#include <string>

// Every failure inside the link library, and the page-write status failures of the download
// sequences, travel as this one type, so a single handler shows them all.
class LinkError : public std::runtime_error {
public:
    // `code` names the failure for scripts (see ShowError).
    explicit LinkError(const std::string& message, const char* code = "link-error")
        : std::runtime_error(message), code_(code)
    {
    }
    const char* Code() const { return code_; }

private:
    const char* code_;
};

// The port itself failed under the exchange (an adapter pulled out, a line hung up): no retry can
// bring it back, so the exchange ends at once. The message names the port.
class PortLostError : public LinkError {
public:
    explicit PortLostError(const std::string& message) : LinkError(message, "port-lost") {}
};
