#pragma once

#include <optional>
#include <string>

// A symbolic link to the simulator's port, under a name the user chose (--link). A link that
// leads to a line some live program still serves (another bootsim) is never taken over, and on
// exit the link goes only while it still leads to this simulator's port.
class LineLink {
public:
    // Makes path a link to target, replacing an old link that leads nowhere alive; nothing, with
    // problem set, when it cannot or may not.
    static std::optional<LineLink> Make(const std::string& path, const std::string& target, std::string& problem);
    ~LineLink();
    LineLink(LineLink&& other) noexcept;
    LineLink(const LineLink&) = delete;
    LineLink& operator=(const LineLink&) = delete;
    LineLink& operator=(LineLink&&) = delete;

private:
    LineLink(std::string path, std::string target) : path_(std::move(path)), target_(std::move(target)) {}

    std::string path_;  // empty once moved from
    std::string target_;
};
