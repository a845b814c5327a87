/*
 * Writes a job file in steps ordered so that the file is touched last: the target's name is
 * checked, then the image, then the job itself by a trial parse. Each fault before that returns or
 * throws with nothing written.
 */
#include "cli/make_job_command.h"

#include "cli/exit_codes.h"
#include "cli/file_roles.h"
#include "cli/image_check.h"
#include "cli/job_options.h"
#include "common/messages.h"
#include "common/text.h"
#include "link/link_session.h"
#include "platform/file_names.h"

#include <filesystem>

int RunMakeJob(const CliOptions& options, std::ostream& out)
{
    const std::string& file = *options.MakeJob;
    std::error_code ec;
    // The error code keeps exists from throwing; if the lookup fails, the file counts as absent
    // and the run goes on.
    if (!options.Force && std::filesystem::exists(SystemPath(file), ec)) {
        ShowError(Text("cli.make-job.exists", {{"file", ShownFileName(file)}}));
        return ExitUsage;
    }
    // Applies with --force too: writing the job over its own image or log would destroy that file.
    for (const auto& [role, other] : {std::pair{Text("cli.roles.image"), options.FileName}, {"--log", *options.LogFile}})
        if (SameFile(file, other)) {
            ShowError(Text("cli.roles.same-file", {{"role", "--make-job"}, {"other-role", role}, {"file", ShownFileName(file)}}));
            return ExitUsage;
        }
    LinkSession program;
    const std::optional<FirmwareImage> image = CheckedImage(options, program);
    if (!image)
        return ExitUsage;
    try {
        const Job job = JobOfOptions(options, ImageSha256(image->Bytes()));
        // The result is dropped: the call is made for its exceptions, so that a job its own run
        // would refuse is never written.
        JobRunOptions(job, file, CliOptions(), 0, nullptr);
        WriteJobFile(job, file);
        out << Text("cli.make-job.written", {{"file", ShownFileName(file)},
                                             {"name", job.Name},
                                             {"image", ShownFileName(job.Image)},
                                             {"sha256", job.ImageSha256},
                                             {"ports", job.Ports.size()}})
            << std::endl;
        return ExitFinished;
    } catch (const JobFileError& e) {
        ShowError(e.what());
    }
    return ExitUsage;
}
