/*
 * Turns what happens in a run into JSON objects, one to a line. The event methods build an object
 * and pass it to Put, which adds the port and takes the lock if there is one, then writes through
 * WriteLine. Result and the tallies also keep endTold_, from which the caller learns whether a
 * closing result is still owed. The two Print functions stand apart: they write a single value
 * straight away, with no event name, port or lock.
 */
#include "cli/json_events.h"

#include "common/hex_text.h"
#include "link/downloads/bootloader_table.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {
// Indent -1 keeps the value on one line. With its default error handler dump would throw on text
// that is not UTF-8 and the event would be lost.
void WriteLine(std::ostream& out, const json& value)
{
    out << value.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}
}  // namespace

void JsonEvents::Put(json event)
{
    // Replaces a "port" the event already has, so an object made for one port cannot send the null
    // of WholeRunTally.
    if (port_)
        event["port"] = *port_;
    if (!lock_) {
        WriteLine(out_, event);
        return;
    }
    // Held over the write and the flush, so that a line is out whole before another port's begins.
    std::lock_guard<std::mutex> hold(*lock_);
    WriteLine(out_, event);
}

void JsonEvents::Waiting() { Put({{"event", "waiting"}}); }

void JsonEvents::Identified(uint8_t variant, const DownloadReport& report)
{
    json event = {{"event", "identified"}, {"variant", variant}};
    // The variant must be in the bootloader table, and the report must hold the fields its kind of
    // identity calls for: all are dereferenced unchecked.
    const IdentityReply kind = FindBootloader(variant)->Identity;
    if (kind == IdentityReply::TypeCode) {
        event["type_code"] = *report.DeviceType;
    } else if (kind == IdentityReply::DeviceHead) {
        std::string head;
        for (const uint8_t b : *report.DeviceHead)
            head += ByteText(b);
        event["head"] = head;
    } else {
        event["mcu_type"] = *report.DeviceType;
        event["version"] = *report.DeviceVersion;
    }
    Put(event);
}

void JsonEvents::Warning(const std::string& message, std::optional<std::size_t> unwrittenBytes)
{
    json event = {{"event", "warning"}, {"code", "erased-tail-unwritten"}, {"message", message}};
    // Left out, not null, when the number is not known.
    if (unwrittenBytes)
        event["unwritten_bytes"] = *unwrittenBytes;
    Put(event);
}

void JsonEvents::Page(uint32_t index, uint32_t pages, double bytesPerSecond)
{
    Put({{"event", "page"}, {"index", index}, {"pages", pages}, {"bytes_per_second", bytesPerSecond}});
}

void JsonEvents::Result(const RunResult& result)
{
    // "image_sha256" and "logged" start as null, so a reader finds both keys in every result; the
    // optional keys further down appear only when there is a value.
    json event = {{"event", "result"},           {"outcome", result.Outcome}, {"code", result.Code},
                  {"exit_code", result.ExitCode},
                  {"message", result.Message},   {"pages", result.Pages},     {"seconds", result.Seconds},
                  {"image_sha256", nullptr},         {"logged", nullptr}};
    if (result.Logged)
        event["logged"] = *result.Logged;
    if (!result.ImageSha256.empty())
        event["image_sha256"] = result.ImageSha256;
    if (!result.Port.empty())
        event["port"] = result.Port;
    if (result.WriteSeconds)
        event["write_seconds"] = *result.WriteSeconds;
    if (result.McuType)
        event["mcu_type"] = *result.McuType;
    if (result.Version)
        event["version"] = *result.Version;
    Put(event);
    // A result marked Earlier does not end the run. Once set, the flag stays set, whatever results
    // follow.
    endTold_ = endTold_ || !result.Earlier;
}

namespace {
json TallyEvent(const RunTally& tally)
{
    return {{"event", "tally"},        {"boards", tally.Boards}, {"finished", tally.Finished},
            {"failed", tally.Failed},  {"mismatch", tally.Mismatched}, {"other", tally.Other}};
}
}  // namespace

void JsonEvents::Tally(const RunTally& tally)
{
    Put(TallyEvent(tally));
    endTold_ = true;
}

void JsonEvents::WholeRunTally(const RunTally& tally)
{
    json event = TallyEvent(tally);
    // Written as an explicit null, which tells this tally from a single port's.
    event["port"] = nullptr;
    Put(event);
    endTold_ = true;
}

void PrintImageInfoJson(std::ostream& out, const ImageInfo& info)
{
    WriteLine(out, {{"size", info.Size},
              {"mcu_type", info.Trailer.McuType},
              {"version", info.Trailer.Version},
              {"base_address", info.Trailer.BaseAddress},
              {"page_size", info.PageSize},
              {"pages", info.Pages},
              {"unwritten_bytes", info.UnwrittenBytes},
              {"sha256", info.Sha256}});
}

void PrintPortListJson(std::ostream& out, const std::vector<ListedPort>& ports)
{
    // Starts as an array because a default json value is null: with no ports the output is [] and
    // not null.
    json list = json::array();
    for (const ListedPort& port : ports) {
        json holder = nullptr;
        if (port.Holder)
            holder = {{"name", port.Holder->Name}, {"pid", port.Holder->Pid}};
        list.push_back({{"port", port.Number},
                        {"path", port.Path},
                        {"description", PortDescriptionText(port.Info)},
                        {"by_id", port.Info.StableNames},
                        {"holder", holder}});
    }
    WriteLine(out, list);
}
