#include "link/port_listing.h"

#include "common/printable_text.h"
#include "common/text.h"
#include "link/port_problem_text.h"
#include "platform/port_holder.h"
#include "platform/port_names.h"

#include <cstdio>

namespace {
std::string Hex4(uint16_t value)
{
    // Four digits and the terminator fit easily. Short values are padded: 0x1a2 becomes "01a2".
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// Puts the separator only between parts that have text, so callers can pass an empty part without
// leaving a stray comma.
void Append(std::string& text, const std::string& part)
{
    if (part.empty())
        return;
    if (!text.empty())
        text += ", ";
    text += part;
}
} // namespace

std::vector<ListedPort> ListPorts()
{
    std::vector<ListedPort> ports;
    for (int n = 1; n <= MaxPortNumber; ++n) {
        const std::string path = PortDevicePath(n);
        const PortProblemKind kind = ProblemBeforeOpen(path).Kind;
        if (kind == PortProblemKind::NoDevice || kind == PortProblemKind::NoHardware || kind == PortProblemKind::Console)
            continue;
        ListedPort port{n,        path, DescribePort(path), PortLockHolder(path), kind == PortProblemKind::NotSerial,
                        AccessProblem(path)};
        if (port.Info.Present || port.NotSerial)
            ports.push_back(std::move(port));
    }
    return ports;
}

std::string PortDescriptionText(const PortInfo& info)
{
    if (!info.Present)
        return Text("link.port-list.no-device");
    if (info.NetworkName) {
        // The name has the form of a network port but no address came out of it, so the reason for
        // a bad address stands in for the description.
        if (!info.Network)
            return PortProblemReason({PortProblemKind::BadAddress});
        const std::string server = PrintableText(NetworkAddressText(*info.Network));
        return info.Network->Kind == NetworkPortKind::Rfc2217 ? Text("link.port-list.rfc2217", {{"server", server}})
                                                              : Text("link.port-list.raw-socket", {{"server", server}});
    }
    // The first source that applies wins: USB data, then the description, then the pseudo-terminal
    // mark, then the kernel name. The driver is added to whichever was used.
    std::string text;
    if (info.Usb) {
        std::string names = info.Manufacturer;
        if (!info.Product.empty())
            names += (names.empty() ? "" : " ") + info.Product;
        // Maker "A" and product "B" give "USB: A B"; with only one of them there is no extra
        // space, and with neither the text is "USB: ?".
        Append(text, "USB: " + (names.empty() ? std::string("?") : names));
        Append(text, Hex4(info.VendorId) + ":" + Hex4(info.ProductId));
        if (!info.SerialNumber.empty())
            Append(text, "s/n " + info.SerialNumber);
    } else if (!info.Description.empty()) {
        Append(text, info.Description);
    } else if (info.PseudoTerminal) {
        Append(text, Text("link.port-list.pseudo-terminal"));
    } else {
        Append(text, info.KernelName.empty() ? Text("link.port-list.serial-port")
                                             : Text("link.port-list.serial-port-named", {{"name", info.KernelName}}));
    }
    if (!info.Driver.empty())
        Append(text, Text("link.port-list.driver", {{"driver", info.Driver}}));
    // Descriptor strings are the device's own: a device may put anything there.
    return PrintableText(text);
}

std::string ListedPortText(const ListedPort& port)
{
    const std::string description =
        port.NotSerial ? PortProblemReason({PortProblemKind::NotSerial}) : PortDescriptionText(port.Info);
    std::string text = "COM" + std::to_string(port.Number) + "\t" + PrintableText(port.Path) + "\t" + description;
    if (port.Holder) {
        text += '\t';
        text += Text("link.port-list.held",
                     {{"program", port.Holder->Name.empty() ? std::string("?") : PrintableText(port.Holder->Name)},
                      {"pid", port.Holder->Pid}});
    }
    if (port.Access.Kind != PortProblemKind::None)
        text += '\t' + Text("link.port-list.denied", {{"reason", PortProblemReason(port.Access)}});
    // The stable names carry the device's serial number and product.
    for (const std::string& name : port.Info.StableNames)
        text += "\n\t" + PrintableText(name);
    return text;
}
