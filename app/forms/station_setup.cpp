#include "app/forms/station_setup.h"

#include "cli/board_journal.h"
#include "cli/exit_codes.h"
#include "cli/image_check.h"
#include "cli/job_options.h"
#include "cli/log_lock_wait.h"
#include "cli/port_choice.h"
#include "common/messages.h"
#include "job/job_file.h"
#include "link/link_session.h"
#include "link/port_title.h"

#include <iostream>

StationPreparation PrepareStation(const std::string& jobFile)
{
    auto station = std::make_unique<PreparedStation>();
    Job job;
    try {
        job = ReadJobFile(jobFile);
        if (job.Language)
            UseLanguage(*job.Language);
        station->Options = JobRunOptions(job, jobFile, CliOptions{}, 0, nullptr);
    } catch (const std::runtime_error& e) { // JobFileError, or UsageError for its options
        ShowError(e.what());
        return {nullptr, ExitUsage};
    }
    const CliOptions& options = station->Options;
    station->Ports = PreparePorts(options);
    if (const auto problem = SamePortTwice(station->Ports)) {
        ShowError(*problem, "same-port-twice");
        return {nullptr, ExitUsage};
    }
    try {
        station->Log = std::make_unique<AppendFile>(*options.LogFile);
    } catch (const AppendFileError& e) {
        ShowError(e.what(), "log-unwritable");
        return {nullptr, ExitFailed};
    }
    RunEvents told;
    for (const PortRef& port : station->Ports)
        if (!RecordLeftBoard(*station->Log, port.Path, told,
                             LogLockWait(*options.LogFile, std::cout, [] { return 0; })))
            return {nullptr, ExitFailed};
    LinkSession program;
    station->Image = CheckedImage(options, program);
    if (!station->Image)
        return {nullptr, ExitFailed};

    StationDescription& description = station->Description;
    description.Name = job.Name;
    description.ImageFile = options.FileName;
    description.ImageSha256 = job.ImageSha256;
    description.Variant = options.Variant;
    description.Log = *options.LogFile;
    for (const PortRef& port : station->Ports)
        description.Ports.push_back(PortLabel(port));
    return {std::move(station), 0};
}

int RunStation(const std::string& jobFile,
               const std::function<int(const StationDescription&, StationRunner&)>& runWindow)
{
    StationPreparation prepared = PrepareStation(jobFile);
    if (!prepared.Station)
        return prepared.Code;
    StationLineRunner runner(*prepared.Station);
    return runWindow(prepared.Station->Description, runner);
}

void StationLineRunner::Start(SlotView& view, StationControl control, std::function<void()> ended)
{
    Finish();
    line_ = std::make_unique<StationLine>(station_.Options, station_.Ports, &*station_.Image,
                                          station_.Log.get(), view, std::move(control));
    thread_ = std::thread([this, ended = std::move(ended)] {
        line_->Run();
        ended();
    });
}

void StationLineRunner::Finish()
{
    if (thread_.joinable())
        thread_.join();
    line_.reset();
}
