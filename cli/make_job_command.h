#pragma once

#include "cli/cli_options.h"

#include <ostream>

// --make-job: checks the image FileName as a download would and writes the job file MakeJob from
// the station's options, the image's SHA-256 locked in, through a temporary file renamed over it.
// An existing file is replaced only with --force. Says what it wrote on out; any fault is shown,
// leaves the file as it was and gives ExitUsage.
int RunMakeJob(const CliOptions& options, std::ostream& out);
