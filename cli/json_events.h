#pragma once

#include "cli/image_info.h"
#include "cli/run_events.h"
#include "link/port_listing.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// --json: the events of a run as JSON Lines, one object a line with its "event", flushed at once
// so that a script reads each as it happens. Text that is not UTF-8 (a file name in a Windows
// code page) is carried with U+FFFD in place of the bytes that are not.
class JsonEvents : public RunEvents {
public:
    explicit JsonEvents(std::ostream& out) : out_(out) {}
    // One port's events among several on one stream: each carries "port", and the lines of the
    // ports, written under lock, never interleave.
    JsonEvents(std::ostream& out, std::string port, std::mutex& lock) : out_(out), port_(std::move(port)), lock_(&lock) {}

    void Waiting() override;
    void Identified(uint8_t variant, const DownloadReport& report) override;
    void Warning(const std::string& message, std::optional<std::size_t> unwrittenBytes) override;
    void Page(uint32_t index, uint32_t pages, double bytesPerSecond) override;
    void Result(const RunResult& result) override;
    void Tally(const RunTally& tally) override;
    // The whole run's tally after the ports' own, which ends it: "port" is null.
    void WholeRunTally(const RunTally& tally) override;

    // Whether the run's end has been told: a result of its own, or a line's tally, after which
    // nothing follows. A run that failed before it had a board still ends in a result.
    bool EndTold() const { return endTold_; }

private:
    void Put(nlohmann::json event);

    std::ostream& out_;
    std::optional<std::string> port_;
    std::mutex* lock_ = nullptr;
    bool endTold_ = false;
};


// --info --json: one object.
void PrintImageInfoJson(std::ostream& out, const ImageInfo& info);

// --list-ports --json: one array.
void PrintPortListJson(std::ostream& out, const std::vector<ListedPort>& ports);
