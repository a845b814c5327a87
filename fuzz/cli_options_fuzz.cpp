// Any command line of armloader-cli: the input's NUL bytes separate the arguments.

#include "cli/cli_options.h"
#include "fuzz/fuzz_check.h"
#include "platform/port_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// What a command line that parses promises the program. A file name may start with a dash only
// when "--" ended the options.
void CheckOptions(const CliOptions& o, bool optionsEnded)
{
    if (o.Help || o.Version)
        return;
    FuzzCheck(o.FileName.empty() || o.FileName == "-" || o.FileName[0] != '-' || optionsEnded,
              "an option taken as the file name");
    FuzzCheck(!(o.Device && o.Port), "both --device and --port");
    FuzzCheck(o.MakeRom + o.Info + o.Identify + o.ListPorts <= 1, "two modes at once");
    FuzzCheck(o.MakeRom || (!o.OutFile && !o.McuType && !o.FwVersion && !o.BaseAddress),
              "--make-rom options without --make-rom");
    if (o.MakeRom || o.Info) {
        FuzzCheck(!o.FileName.empty(), "no file to make an image of or to show");
        FuzzCheck(o.Variant == 244 || o.Variant == 252, "an image for a variant without a trailer");
        FuzzCheck(!o.Device && !o.Port && !o.WaitSeconds && !o.TraceFile && o.PortType == 2 && !o.Repeat &&
                      !o.Count && !o.LogFile && !o.ClockHz && !o.TypeCode && !o.CheckType,
                  "port or download options on a mode that opens no port");
    }
    if (o.MakeRom) {
        FuzzCheck(o.OutFile && !o.OutFile->empty() && o.McuType && o.FwVersion, "--make-rom without its values");
        FuzzCheck(!o.Json, "--json on --make-rom");
        return;
    }
    if (o.ListPorts)
        return;
    if (o.Identify)
        FuzzCheck(o.FileName.empty() && !o.Repeat && !o.Count && !o.LogFile, "--identify with a file or a line");
    else
        FuzzCheck(!o.FileName.empty(), "no firmware file");
    FuzzCheck(!o.Device || !o.Device->empty(), "an empty device path");
    FuzzCheck(!o.Port || (*o.Port >= 1 && *o.Port <= MaxPortNumber), "a port number out of range");
    FuzzCheck(o.PortType <= 2, "a port type out of range");
    FuzzCheck(o.Variant == 244 || o.Variant == 240 || o.Variant == 241 || o.Variant == 252, "an unknown variant");
    FuzzCheck(!o.WaitSeconds || *o.WaitSeconds <= UINT32_MAX / 1000, "a wait beyond the tick counter");
    FuzzCheck(o.Variant == 240 || (!o.ClockHz && !o.TypeCode && !o.CheckType), "240 options on another variant");
    FuzzCheck(o.Variant != 240 || (o.ClockHz && *o.ClockHz > 0), "240 without a clock");
    FuzzCheck(o.CheckType == o.TypeCode.has_value(), "--type without --check-type");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args{"armloader-cli"};
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 0)
        args.push_back(arg);
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);

    try {
        CheckOptions(ParseCliOptions(static_cast<int>(args.size()), argv.data()),
                     std::find(args.begin() + 1, args.end(), "--") != args.end());
    } catch (const UsageError&) {
    }
    return 0;
}
