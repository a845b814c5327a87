#pragma once

#include <stdexcept>
#include <string>

// Every failure inside the link library, and the page-write status failures of the download
// sequences, travel as this one type, so a single handler shows them all.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The port itself failed under the exchange (an adapter pulled out, a line hung up): no retry can
// bring it back, so the exchange ends at once. The message names the port.
class PortLostError : public LinkError {
public:
    using LinkError::LinkError;
};
