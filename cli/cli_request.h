#pragma once

#include "cli/cli_options.h"
#include "link/downloads/download_request.h"

// The download that the command line asks for; the run's options (image, report, wait limit) are
// the caller's to add.
DownloadRequest RequestOf(const CliOptions& options);
