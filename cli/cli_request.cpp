#include "cli/cli_request.h"

DownloadRequest RequestOf(const CliOptions& options)
{
    DownloadRequest request;
    request.Variant = options.Variant;
    request.FileName = options.FileName;
    request.ClockHz = options.ClockHz.value_or(0);
    request.CheckType = options.CheckType;
    request.ExpectedType = options.TypeCode.value_or(0);
    request.Options.RefusesProgramPastPages = true;
    request.Options.TellsDetails = true;
    request.Options.PortTypeAdvice = "Укажите --port-type 0 (RS-232) или --port-type 1 (RS-422).";
    return request;
}
