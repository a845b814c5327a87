/*
 * Turns the words of a command line into CliOptions, or throws a UsageError whose text says what
 * is wrong. Parse goes through the words once, checking each value by itself, and then checks how
 * the options go together; that second part runs in a fixed order, and some modes return from it
 * early. A command line naming a job file is parsed twice: ParseCliOptions stops once the job is
 * known, and ParseJobCommandLine goes on with the job's words put in front. The variants named in
 * the usage text and messages are drawn from the Bootloaders table.
 */
#include "cli/cli_options.h"

#include "cli/option_suggestion.h"

#include "common/text.h"
#include "link/downloads/bootloader_table.h"
#include "platform/port_names.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace {
// Longest wait that still fits the millisecond counter.
constexpr uint32_t MaxWaitSeconds = UINT32_MAX / 1000;

// Takes the text only if from_chars reads it to its last character: an empty text, "12x", "+5" and
// "-1" are refused, as is a number too large for 32 bits. Both low and high are themselves
// allowed.
uint32_t ParseNumber(std::string_view option, std::string_view text, uint32_t low, uint32_t high,
                     int base = 10)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    const bool whole = !text.empty() && error == std::errc() && end == text.data() + text.size();
    if (!whole || value < low || value > high)
        throw UsageError(
            Text("cli.usage.number-invalid", {{"option", option}, {"low", low}, {"high", high}, {"value", text}}));
    return value;
}

// Type codes, versions and addresses are given in decimal or, as the device documents list them,
// in hex with "0x".
uint32_t ParseDecimalOrHex(std::string_view option, std::string_view text, uint32_t high)
{
    // The prefix is cut off because from_chars does not accept it: "0x1F" is read as "1F" and
    // gives 31. A bare "0x" is too short for this branch and fails as a decimal number, while
    // "010" is plain ten.
    if (text.size() > 2 && (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X"))
        return ParseNumber(option, text.substr(2), 0, high, 16);
    return ParseNumber(option, text, 0, high);
}

double ParseClock(std::string_view option, std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const bool whole = !text.empty() && error == std::errc() && end == text.data() + text.size();
    // from_chars also reads "inf" and "nan", hence the test for a finite value. An exponent is
    // fine: "16e6" gives 16000000.
    if (!whole || !std::isfinite(value) || value <= 0)
        throw UsageError(Text("cli.usage.clock-invalid", {{"option", option}, {"value", text}}));
    return value;
}

// A port as people type it: "3", "COM3" or "com3" from the COM-number table; a path or a URL
// names the device itself, as --device does.
PortChoice TakePort(std::string_view text)
{
    // Tested before the COM number, so that a path is kept just as typed. Its number is 0, which
    // lies below the lowest port number accepted further down and so cannot be mistaken for one.
    if (text.find_first_of("/\\") != std::string_view::npos || text.find("://") != std::string_view::npos)
        return {std::string(text), 0};
    std::string_view number = text;
    // The prefix goes only when something follows it: "Com12" leaves "12", while a bare "COM"
    // keeps its letters and is refused as no number.
    if (number.size() > 3 && (number[0] == 'C' || number[0] == 'c') && (number[1] == 'O' || number[1] == 'o') &&
        (number[2] == 'M' || number[2] == 'm'))
        number.remove_prefix(3);
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    const bool whole = !number.empty() && error == std::errc() && end == number.data() + number.size();
    if (!whole || value < 1 || value > MaxPortNumber)
        throw UsageError(Text("cli.usage.port-invalid", {{"max", MaxPortNumber}, {"value", text}}));
    return {std::string(text), static_cast<int>(value)};
}

using RowTest = bool (*)(const BootloaderVariant&);

// The addresses of the table's rows that pass, in its order.
std::vector<std::string> Addresses(RowTest takes)
{
    std::vector<std::string> addresses;
    for (const BootloaderVariant& variant : Bootloaders)
        if (takes(variant))
            addresses.push_back(std::to_string(variant.Address));
    return addresses;
}

// "244|240|241|252", as a synopsis offers them.
std::string Choices(RowTest takes)
{
    std::string list;
    for (const std::string& address : Addresses(takes))
        list += (list.empty() ? "" : "|") + address;
    return list;
}

constexpr TextKey Or = TextKey("cli.list.or");
constexpr TextKey And = TextKey("cli.list.and");

// In words, the last two joined by `last`: "244, 240, 241 or 252" with Or, "240 and 241" with And.
std::string Listed(RowTest takes, TextKey last)
{
    const std::vector<std::string> addresses = Addresses(takes);
    // The code below calls back(), which needs at least one address.
    if (addresses.empty())
        return {};
    std::string head;
    // Stops one short of the end: for 244, 240 and 252 the head becomes "244, 240" and 252 is left
    // for the joining text. With a single address the head stays empty and the address is returned
    // alone.
    for (std::size_t i = 0; i + 1 < addresses.size(); ++i)
        head += (i == 0 ? "" : ", ") + addresses[i];
    return head.empty() ? addresses.back() : Text(last, {{"list", head}, {"last", addresses.back()}});
}

bool Any(const BootloaderVariant&) { return true; }
bool ReadsTrailer(const BootloaderVariant& variant) { return variant.ReadsTrailer; }
bool RateFromClock(const BootloaderVariant& variant) { return variant.Rate == RateRule::FromClock; }
bool ConfirmsWrites(const BootloaderVariant& variant) { return variant.ReadsStatus; }
// The exact opposite of ConfirmsWrites, so each row of the table appears in one of the two usage
// lists and never in both.
bool ConfirmsNothing(const BootloaderVariant& variant) { return !variant.ReadsStatus; }

// One line per row of the table; the default row says so. The lines but the last end in ";".
std::string VariantLines()
{
    std::string lines;
    for (const BootloaderVariant& variant : Bootloaders) {
        if (!lines.empty())
            lines += ";\n";
        lines += Text(variant.Default ? TextKey("cli.usage.variant-line-default") : TextKey("cli.usage.variant-line"),
                      {{"address", variant.Address}, {"description", Text(variant.Description)}});
    }
    return lines + "\n";
}

uint8_t ParseVariant(std::string_view option, std::string_view text)
{
    // Compared as text, so only the plain decimal form matches: "0244" is refused even where 244
    // is in the table.
    for (const BootloaderVariant& variant : Bootloaders)
        if (text == std::to_string(variant.Address))
            return variant.Address;
    throw UsageError(
        Text("cli.usage.variant-invalid", {{"option", option}, {"variants", Listed(Any, Or)}, {"value", text}}));
}
}  // namespace

std::string UsageText()
{
    return Text("cli.usage", {{"variants", Choices(Any)},
                              {"trailer-variants", Choices(ReadsTrailer)},
                              {"variant-lines", VariantLines()},
                              {"clock-variants", Listed(RateFromClock, And)},
                              {"confirming", Listed(ConfirmsWrites, And)},
                              {"unconfirming", Listed(ConfirmsNothing, And)}});
}

namespace {
// jobRead: the job's options are among args, so that everything is checked.
CliOptions Parse(const std::vector<std::string_view>& args, bool jobRead)
{
    CliOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" is a name; any other word with a leading dash is an option, so a mistyped
        // one is refused instead of being read as the image.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (!options.FileName.empty())
                throw UsageError(Text("cli.usage.extra-argument", {{"argument", arg}}));
            // An empty word is shorter than two characters and so arrives here as a name, not as
            // an option.
            if (arg.empty())
                throw UsageError(Text("cli.usage.empty-image-name"));
            options.FileName = arg;
            continue;
        }
        if (arg == "--") {
            // From here on even a word such as "-x.bin" is a name, though still only one name is
            // taken.
            optionsEnded = true;
            continue;
        }
        // Options without a value are matched as whole words. One written with a value, such as
        // "--json=1", falls through to the part below, finds no branch for its name and is refused
        // as unknown.
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
            continue;
        }
        if (arg == "--version") {
            options.Version = true;
            continue;
        }
        if (arg == "--list-ports") {
            options.ListPorts = true;
            continue;
        }
        if (arg == "--check-type") {
            options.CheckType = true;
            continue;
        }
        if (arg == "--repeat") {
            options.Repeat = true;
            continue;
        }
        if (arg == "--make-rom") {
            options.MakeRom = true;
            continue;
        }
        if (arg == "--info") {
            options.Info = true;
            continue;
        }
        if (arg == "--identify") {
            options.Identify = true;
            continue;
        }
        if (arg == "--check") {
            options.Check = true;
            continue;
        }
        if (arg == "--json") {
            options.Json = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            options.Quiet = true;
            continue;
        }
        if (arg == "--force") {
            options.Force = true;
            continue;
        }
        // "--name value" or "--name=value".
        std::string_view name = arg;
        std::string_view value;
        // Cut at the first "=", so "--log=a=b.csv" gives the value "a=b.csv". "--log=" gives an
        // empty value and leaves the next word alone.
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if (name == "--device" || name == "--port" || name == "--port-type" || name == "--wait-seconds" ||
                   name == "--variant" || name == "--clock" || name == "--type" || name == "--count" ||
                   name == "--log" || name == "--trace" || name == "--out" || name == "--mcu-type" ||
                   name == "--fw-version" || name == "--base-address" || name == "--make-job" || name == "--job" ||
                   name == "--name") {
            if (i + 1 >= args.size())
                throw UsageError(Text("cli.usage.no-value", {{"option", name}}));
            // The next word is the value whatever it looks like, a leading dash included; moving
            // the index on keeps the loop from reading it again as an option.
            value = args[++i];
        }
        // Options with a value are noted by name, so that one given with its default value can be
        // told from one left out. The options without a value never get this far.
        options.GivenOptions.emplace(name);
        if (name == "--device") {
            if (value.empty())
                throw UsageError(Text("cli.usage.empty-device"));
            // Each --device or --port adds a port, in the order given. The other options with a
            // value keep only the last one given.
            options.Ports.push_back({std::string(value), 0});
        } else if (name == "--port") {
            options.Ports.push_back(TakePort(value));
        } else if (name == "--port-type") {
            options.PortType = static_cast<uint8_t>(ParseNumber(name, value, 0, 2));
        } else if (name == "--wait-seconds") {
            // The highest value is 4294967, and 4294967 * 1000 = 4294967000 is still below the
            // 32-bit limit of 4294967295.
            options.WaitSeconds = ParseNumber(name, value, 0, MaxWaitSeconds);
        } else if (name == "--variant") {
            options.Variant = ParseVariant(name, value);
        } else if (name == "--clock") {
            options.ClockHz = ParseClock(name, value);
        } else if (name == "--type") {
            // The upper limit is checked before the cast, so 65536 is refused instead of wrapping
            // round to 0.
            options.TypeCode = static_cast<uint16_t>(ParseDecimalOrHex(name, value, UINT16_MAX));
        } else if (name == "--count") {
            options.Count = ParseNumber(name, value, 1, UINT32_MAX);
        } else if (name == "--log") {
            if (value.empty())
                throw UsageError(Text("cli.usage.empty-file-name", {{"option", name}}));
            options.LogFile = std::string(value);
        } else if (name == "--trace") {
            if (value.empty())
                throw UsageError(Text("cli.usage.empty-file-name", {{"option", name}}));
            options.TraceFile = std::string(value);
        } else if (name == "--out") {
            if (value.empty())
                throw UsageError(Text("cli.usage.empty-file-name", {{"option", name}}));
            options.OutFile = std::string(value);
        } else if (name == "--mcu-type") {
            options.McuType = static_cast<uint8_t>(ParseDecimalOrHex(name, value, UINT8_MAX));
        } else if (name == "--fw-version") {
            options.FwVersion = static_cast<uint16_t>(ParseDecimalOrHex(name, value, UINT16_MAX));
        } else if (name == "--base-address") {
            options.BaseAddress = ParseDecimalOrHex(name, value, UINT32_MAX);
        } else if (name == "--make-job" || name == "--job") {
            // Refused before it is stored: an empty name would still count as a value in
            // has_value() below and so select a mode.
            if (value.empty())
                throw UsageError(Text("cli.usage.empty-file-name", {{"option", name}}));
            (name == "--job" ? options.JobFile : options.MakeJob) = std::string(value);
        } else if (name == "--name") {
            if (value.empty())
                throw UsageError(Text("cli.usage.empty-job-name"));
            options.JobName = std::string(value);
        } else {
            throw UsageError(UnknownOptionText(arg));
        }
    }
    // Help and version skip the checks of how options go together, but not those of each word:
    // "--help --port x" has already thrown in the loop.
    if (options.Help || options.Version)
        return options;
    // Each mode adds 0 or 1, so "--info --check" makes 2 and is refused, while a plain download
    // makes 0. A job file counts as a mode too, so none of the others can be combined with it.
    if (options.MakeRom + options.Info + options.Identify + options.Check + options.ListPorts +
            options.MakeJob.has_value() + options.JobFile.has_value() >
        1)
        throw UsageError(Text("cli.usage.modes-together"));
    if (!options.MakeRom && (options.OutFile || options.McuType || options.FwVersion || options.BaseAddress))
        throw UsageError(Text("cli.usage.make-rom-options"));
    if (!options.MakeJob && (options.Force || options.JobName))
        throw UsageError(Text("cli.usage.make-job-options"));
    // The image, ports and clock may still come from the job, so their absence is no error yet. On
    // the second pass jobRead is true and the checks below run over both sets of words.
    if (options.JobFile && !jobRead)
        return options;
    if (options.MakeJob) {
        const std::pair<bool, const char*> unkept[] = {
            {options.WaitSeconds.has_value(), "--wait-seconds"}, {options.TypeCode.has_value(), "--type"},
            {options.CheckType, "--check-type"}, {options.TraceFile.has_value(), "--trace"},
            {options.Json, "--json"}, {options.Quiet, "--quiet"}};
        // Stops at the first one given, so the message names a single option even when several are
        // refused.
        for (const auto& [given, option] : unkept)
            if (given)
                throw UsageError(Text("cli.usage.make-job-unkept", {{"option", option}}));
        if (options.Ports.empty() || !options.LogFile)
            throw UsageError(Text("cli.usage.make-job-needs"));
    }
    // ParseVariant accepts only addresses of the table, so a variant given on the command line has
    // its row here.
    const BootloaderVariant& variant = *FindBootloader(options.Variant);
    if ((options.MakeRom || options.Info) && !variant.ReadsTrailer)
        throw UsageError(Text("cli.usage.trailer-variants", {{"variants", Listed(ReadsTrailer, Or)}}));
    if (options.Json && options.MakeRom)
        throw UsageError(Text("cli.usage.json-make-rom"));
    if (options.MakeRom || options.Info) {
        // These two modes work without a device, so options that concern one are refused rather
        // than ignored. PortType is not an optional: it counts as given only when it differs from
        // 2.
        const bool device = !options.Ports.empty() || options.WaitSeconds || options.TraceFile ||
                            options.PortType != 2 || options.Repeat || options.Count || options.LogFile ||
                            options.ClockHz || options.TypeCode || options.CheckType;
        if (device)
            throw UsageError(Text("cli.usage.no-device", {{"option", options.MakeRom ? "--make-rom" : "--info"}}));
    }
    if (options.MakeRom) {
        if (options.FileName.empty())
            throw UsageError(Text("cli.usage.make-rom-no-input"));
        if (!options.OutFile || !options.McuType || !options.FwVersion)
            throw UsageError(Text("cli.usage.make-rom-needs"));
        // Leaves before the checks of the clock and the line options, which were refused above for
        // this mode. --info goes on and has its image name checked below.
        return options;
    }
    // Listing ports needs neither an image nor a clock, so it must leave before those are asked
    // for.
    if (options.ListPorts)
        return options;
    // Identify is the one mode left here that takes no image; whatever else gets this far must
    // name one.
    if (options.Identify) {
        if (!options.FileName.empty())
            throw UsageError(Text("cli.usage.identify-argument", {{"argument", options.FileName}}));
        if (options.Repeat || options.Count || options.LogFile)
            throw UsageError(Text("cli.usage.identify-line"));
    } else if (options.FileName.empty()) {
        throw UsageError(Text("cli.usage.no-image"));
    } else if (options.Check && (options.Repeat || options.Count || options.LogFile)) {
        throw UsageError(Text("cli.usage.check-line"));
    }
    // The clock and type options belong to variants whose rate comes from the clock; the check
    // after this one makes the clock compulsory for them.
    if (!RateFromClock(variant) && (options.ClockHz || options.TypeCode || options.CheckType))
        throw UsageError(Text("cli.usage.clock-variants", {{"variants", Listed(RateFromClock, Or)}}));
    if (RateFromClock(variant) && !options.ClockHz)
        throw UsageError(Text("cli.usage.clock-missing", {{"variant", variant.Address}}));
    // True when just one of the two was given: --type and --check-type go together or not at all.
    if (options.CheckType != options.TypeCode.has_value())
        throw UsageError(Text("cli.usage.type-pair"));
    // A count limits a repeated run, but a job being made may hold one without --repeat.
    if (options.Count && !options.Repeat && !options.MakeJob)
        throw UsageError(Text("cli.usage.count-without-repeat"));
    if (options.TraceFile && options.Ports.size() > 1)
        throw UsageError(Text("cli.usage.trace-one-port"));
    return options;
}
}  // namespace

CliOptions ParseCliOptions(int argc, const char* const* argv)
{
    // Skips the program's name. With an argc of 0 the range starts and ends at argv and is empty,
    // instead of starting past its end.
    return Parse(std::vector<std::string_view>(argv + std::min(argc, 1), argv + argc), false);
}

CliOptions ParseJobCommandLine(const std::vector<std::string>& jobArguments, int argc, const char* const* argv)
{
    // These are views into the job's strings, not copies, so jobArguments must stay unchanged
    // until Parse returns.
    std::vector<std::string_view> args(jobArguments.begin(), jobArguments.end());
    // The command line comes last, so its values replace the job's: "--count 5" after a job's
    // "--count 20" gives 5. Ports are added to the job's instead, a flag set by the job stays set,
    // and a second image name is refused.
    args.insert(args.end(), argv + std::min(argc, 1), argv + argc);
    return Parse(args, true);
}
