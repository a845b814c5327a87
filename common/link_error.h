#pragma once

#include <stdexcept>
#include <string>

// Every failure inside the link library, and the page-write status failures of the download
// sequences, travel as this one type, so a single handler shows them all.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
