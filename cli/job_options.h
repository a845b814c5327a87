#pragma once

#include "cli/cli_options.h"
#include "job/job_file.h"

#include <string>
#include <vector>

// --make-job: the job the station's options describe, with its image's SHA-256 locked in. The
// paths are made absolute; the name is the job file's own unless --name gives one.
Job JobOfOptions(const CliOptions& options, const std::string& imageSha256);

// --job: the job's options as its command line, each as --port, --log and the rest would give
// it, with the options of `given` that repeat the job left to the command line.
std::vector<std::string> JobArguments(const Job& job, const CliOptions& given);

// The options of the station run from the job, checked as a command line: the job's own, then
// argv's (the wait, the type check, the trace, the output). Raises UsageError when an option of
// argv (parsed as `given`) contradicts the job, JobFileError when the job's options are refused.
CliOptions JobRunOptions(const Job& job, const std::string& jobFile, const CliOptions& given, int argc,
                         const char* const* argv);
