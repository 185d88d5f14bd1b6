#include "Batch.h"

#include "BatchOutput.h"
#include "core/StopSignals.h"
#include "JournalAndUndo.h"
#include "Translation.h"
#include "browse/BatchRun.h"
#include "browse/DirectoryModel.h"
#include "browse/CurrentDirectory.h"
#include "browse/FileList.h"
#include "browse/MaskList.h"
#include "browse/BatchJournal.h"
#include "browse/StepLog.h"
#include "browse/StepRepair.h"
#include "browse/Volumes.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"
#include "core/RenameRun.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <optional>

namespace marv {
namespace {

struct Listing {
    std::string directory; // as the system reports it after entering
    NameList names; // packed: no string object per name
    // d_ino of each name as listed, for the journal; empty where none is written.
    std::vector<std::uint64_t> inodes;
};

// The failure of the browse layer, which carries the code alone, with the
// system's own description where opening the directory again tells it.
RenameResult withDescription(const EInOutError& error)
{
    int errnoValue = 0;
    if (DIR* directory = ::opendir("."))
        ::closedir(directory);
    else
        errnoValue = errno;
    return RenameResult{error.code(), messageCodeFromErrno(errnoValue) == error.code() ? errnoValue : 0};
}

// Enters -C DIR, if given, and gives the path the system reports for the
// directory the process is then in.
std::optional<std::string> enterDirectory(const CliOptions& options, BatchOutput& output)
{
    if (options.directory) {
        // chdir("") fails with ENOENT, as an empty -C should.
        if (const int error = tryEnterDirectory(*options.directory)) {
            output.directoryFailed(tr("cannot enter %1"), *options.directory, error);
            return std::nullopt;
        }
    }
    try {
        return currentDirectory();
    } catch (const EInOutError& error) {
        output.directoryFailed(tr("cannot tell the path of %1"), options.directory.value_or("."), withDescription(error));
        return std::nullopt;
    }
}

enum class Repair { First, Never };

// Puts right what a killed process left half-way in the current directory.
void repairInterruptedRenames(const std::string& folder, BatchOutput& output)
{
    for (const RepairNote& note : marv::repairInterruptedRenames(folder))
        output.problem(fill(note.outcome == RepairOutcome::Repaired ? tr("repaired: %1") : tr("left alone: %1"), {note.text}));
}

std::optional<Listing> enterAndList(const CliOptions& options, Repair repair, const std::string& stepFolder,
                                    BatchOutput& output)
{
    std::optional<std::string> directory = enterDirectory(options, output);
    if (!directory)
        return std::nullopt;
    // Before the listing, which would otherwise show what a killed batch
    // left: its placeholder as a file to rename, its temporary name as a name.
    if (repair == Repair::First)
        repairInterruptedRenames(stepFolder, output);
    Listing listing;
    listing.directory = std::move(*directory);
    try {
        const std::vector<std::string> parts = splitMaskList(options.maskList);
        if (options.mode != RunMode::DryRun && options.journaling == Journaling::Write)
            listCurrentDirectoryInto(listing.names, listing.inodes, parts);
        else
            listCurrentDirectoryInto(listing.names, parts);
    } catch (const EInOutError& error) {
        output.directoryFailed(tr("cannot list %1"), listing.directory, withDescription(error));
        return std::nullopt;
    } catch (const EOutOfResources& error) {
        output.directoryFailed(tr("cannot list %1"), listing.directory, error);
        return std::nullopt;
    }
    return listing;
}

class PrintingObserver : public RenameObserver {
public:
    explicit PrintingObserver(BatchOutput& output) : m_output(output) { }

    bool stopRequested() override { return m_output.stopRequested(); }
    void starting(std::size_t index, std::size_t total, const std::string& listedName) override
    {
        m_output.starting(index, total, listedName);
    }
    void renamed(const std::string& listedName, const std::string& newName) override
    {
        m_output.renamed(listedName, newName);
    }
    void failed(const std::string& listedName, const std::string& newName, const RenameResult& result) override
    {
        m_output.renameFailed(listedName, newName, result);
    }

private:
    BatchOutput& m_output;
};

// What the journal and the undo report, in the batch's words.
class JournalOutput : public JournalReporter {
public:
    explicit JournalOutput(BatchOutput& output) : m_output(output) { }

    void undone(const std::string& fromName, const std::string& toName) override
    {
        m_output.renamed(fromName, toName, Visibility::StaysListed);
    }
    void undoFailed(const std::string& fromName, const std::string& toName, const RenameResult& result) override
    {
        m_output.renameFailed(fromName, toName, result);
    }
    void problem(const std::string& text) override { m_output.problem(text); }

private:
    BatchOutput& m_output;
};

int renameForReal(Listing& listing, const RenameRequest& request, Journaling journaling, BatchOutput& output)
{
    JournalOutput journalOutput(output);
    if (journaling == Journaling::Write && !listing.names.empty()
        && !journalBatch(listing.names, listing.inodes, request, journalOutput))
        return ExitStatus::Trouble;
    // Only the journal needs them: the run's watch and output take what they free.
    std::vector<std::uint64_t>().swap(listing.inodes);
    PrintingObserver observer(output);
    BatchRun batch(listing.directory);
    try {
        const RunOutcome outcome = batch.run(listing.names, request, &observer);
        if (outcome.end == RunEnd::Stopped)
            return output.stopped(outcome.done, listing.names);
    } catch (const EInOutError&) {
        switch (batch.stop()) {
        case BatchStop::RenameFailed:
            break; // the observer printed it
        case BatchStop::DirectoryReplaced:
            output.directoryFailed(tr("another directory is now at %1"), listing.directory,
                                   RenameResult{ErrorCode::FileNotFound, 0});
            break;
        case BatchStop::DirectoryGone:
        case BatchStop::ReentryFailed:
            output.directoryFailed(tr("cannot re-enter %1"), listing.directory, batch.reentryErrno());
            break;
        case BatchStop::None:
            throw;
        }
        return ExitStatus::RenameFailed;
    }
    return ExitStatus::Success;
}

int playOnModel(const Listing& listing, const RenameRequest& request, BatchOutput& output)
{
    DirectoryModel model;
    if (const int error = model.readCurrentDirectory(listing.directory)) {
        output.directoryFailed(tr("cannot list %1"), listing.directory, error);
        return ExitStatus::Trouble;
    }
    for (std::size_t index = 0; index < listing.names.size(); ++index) {
        if (output.stopRequested())
            return output.stopped(index, listing.names);
        const std::string listedName(listing.names[index]);
        output.starting(index, listing.names.size(), listedName);
        const std::string newName = newNameFor(listedName, request.search, request.replacement, request.lowerCase);
        const ModelledRename planned = model.rename(listedName, newName);
        if (!planned.result.ok()) {
            output.renameFailed(listedName, newName, planned.result);
            return ExitStatus::RenameFailed;
        }
        output.renamed(listedName, newName, planned.visibility);
    }
    return ExitStatus::Success;
}

} // namespace

int runBatch(const CliOptions& options)
{
    const Verbosity verbosity = options.mode == RunMode::DryRun ? Verbosity::EachRename : options.verbosity;
    BatchOutput output(options.format, verbosity);
    // Every rename of several steps, the batch's and the undo's, records them first.
    StepLog steps(journalDirectoryIfAny());
    const StepLogInstalled recording(steps);
    const bool changesFiles = options.mode != RunMode::DryRun;

    if (options.task == Task::Undo) {
        const std::optional<std::string> directory = enterDirectory(options, output);
        if (!directory)
            return ExitStatus::Trouble;
        if (changesFiles)
            repairInterruptedRenames(steps.folder(), output);
        JournalOutput journalOutput(output);
        const int status = undoLastBatch(*directory, options.mode, journalOutput);
        if (!output.finish())
            return status == ExitStatus::Success ? ExitStatus::RenameFailed : status;
        return status;
    }

    std::optional<Listing> listing
        = enterAndList(options, changesFiles ? Repair::First : Repair::Never, steps.folder(), output);
    if (!listing)
        return ExitStatus::Trouble;
    // Only from here on: a listing changes nothing, so a signal may still end
    // it at once (one that hangs on a dead volume included).
    catchStopSignals();

    const RenameRequest request{options.search, options.replacement, options.lowerCase};
    const int status = options.mode == RunMode::DryRun ? playOnModel(*listing, request, output)
                                                       : renameForReal(*listing, request, options.journaling, output);
    if (!output.finish())
        return status == ExitStatus::Success ? ExitStatus::RenameFailed : status;
    return status;
}

} // namespace marv
