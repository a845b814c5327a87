/*
 * Translates the parsed command line into a download request, with the settings that hold for the
 * tool's runs in general.
 */
#include "cli/cli_request.h"

#include "common/text.h"

DownloadRequest RequestOf(const CliOptions& options)
{
    DownloadRequest request;
    request.Variant = options.Variant;
    request.FileName = options.FileName;
    // Zero stands for not given; ParseCliOptions has already demanded a clock for the variants
    // that need one and paired the type with its check.
    request.ClockHz = options.ClockHz.value_or(0);
    request.CheckType = options.CheckType;
    request.ExpectedType = options.TypeCode.value_or(0);
    request.Options.RefusesProgramPastPages = true;
    request.Options.TellsDetails = true;
    request.Options.PortTypeAdvice = Text("cli.port-type-advice");
    return request;
}
