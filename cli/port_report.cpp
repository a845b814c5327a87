/*
 * Serves the port list, the frame trace and the note on late replies, each by a function that
 * stands alone. The first two return whether they succeeded, so that the caller can choose how to
 * go on.
 */
#include "cli/port_report.h"

#include "cli/json_events.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/latency_note.h"
#include "link/port_listing.h"
#include "link/rs_link.h"
#include "platform/port_names.h"

#include <stdexcept>

bool PrintPortList(std::ostream& out, bool json)
{
    const std::vector<ListedPort> ports = ListPorts();
    if (json) {
        PrintPortListJson(out, ports);
        return static_cast<bool>(out);
    }
    if (ports.empty())
        out << Text("cli.ports.none") << std::endl;
    for (const ListedPort& port : ports)
        out << ListedPortText(port) << std::endl;
    // False once a write to the stream has failed; each std::endl flushes, so such a failure can
    // show here.
    return static_cast<bool>(out);
}

bool StartTrace(TZr_RS& link, const CliOptions& options)
{
    if (!options.TraceFile)
        return true;
    try {
        // Only a runtime_error becomes a message and false; other exceptions pass on to the
        // caller.
        link.Trace = FrameTrace::Open(*options.TraceFile);
    } catch (const std::runtime_error& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

void PrintLatencyNote(std::ostream& out, TZr_RS& link)
{
    const auto note =
        LatencyNote(link.ReplyExcess, DescribePort(PortDevicePath(link.PortNumber)), link.Device().LowLatency());
    if (note)
        out << *note << std::endl;
}
