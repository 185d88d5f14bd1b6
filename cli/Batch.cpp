#include "cli/Batch.h"

#include "cli/BatchOutput.h"
#include "core/StopSignals.h"
#include "cli/JournalAndUndo.h"
#include "cli/Translation.h"
#include "batch/BatchPlan.h"
#include "batch/BatchRun.h"
#include "volumes/DirectoryModel.h"
#include "sys/CurrentDirectory.h"
#include "listing/FileList.h"
#include "listing/MaskList.h"
#include "batch/BatchJournal.h"
#include "batch/StepLog.h"
#include "batch/StepRepair.h"
#include "batch/StateOwnership.h"
#include "volumes/Volumes.h"
#include "core/Exception.h"
#include "core/FileDescriptor.h"
#include "core/IoErrorTexts.h"
#include "core/RenameRun.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <cstdint>
#include <optional>

namespace marv {
namespace {

struct Listing {
    std::string directory; // as the system reports it after entering
    NameList names; // packed: no string object per name
    // d_ino of each name as listed, for the journal; empty where none is written.
    std::vector<std::uint64_t> inodes;
    // A dry run's model, given the directory's names by the listing's one
    // read where `modelRead`; else it reads them itself.
    std::unique_ptr<DirectoryModel> model;
    bool modelRead = false;
};

// The failure with the system's own description, which it carries.
RenameResult withDescription(const EInOutError& error)
{
    return RenameResult{error.code(), error.errnoValue()};
}

// Enters -C DIR, if given, and gives the path the system reports for the
// directory the process is then in.
std::optional<std::string> enterDirectory(const CliOptions& options, BatchOutput& output)
{
    if (options.directory) {
        // chdir("") fails with ENOENT, as an empty -C should.
        if (const Result<void> entered = tryEnterDirectory(*options.directory); !entered) {
            output.directoryFailed(tr("cannot enter %1"), *options.directory, entered.error());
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

constexpr const char* kNothingDone = trLater("%1; nothing renamed or repaired");

// Puts right what a killed process left half-way in the current directory.
// False when the state there is not the user's own: then nothing was done,
// and nothing may be renamed.
[[nodiscard]] bool repairInterruptedRenames(StepLog& steps, BatchOutput& output)
{
    const std::vector<RepairNote> notes = marv::repairInterruptedRenames(steps.folder(), &steps);
    for (const RepairNote& note : notes) {
        switch (note.outcome) {
        case RepairOutcome::Repaired:
            output.problem(fill(tr("repaired: %1"), {say(note.words)}));
            break;
        case RepairOutcome::LeftAlone:
            output.problem(fill(tr("left alone: %1"), {say(note.words)}));
            break;
        case RepairOutcome::Refused:
            output.problem(fill(tr(kNothingDone), {say(note.words)}));
            break;
        }
    }
    return !anyRefused(notes);
}

// Whether the state folder, where it exists, is the user's own; says why not.
[[nodiscard]] bool stateFolderIsOurs(const StepLog& steps, BatchOutput& output)
{
    if (const StateRefusal refused = checkStateFolder(steps.folder())) {
        output.problem(fill(tr(kNothingDone), {say(refused.words())}));
        return false;
    }
    return true;
}

std::optional<Listing> enterAndList(const CliOptions& options, Repair repair, StepLog& steps, BatchOutput& output)
{
    std::optional<std::string> directory = enterDirectory(options, output);
    if (!directory)
        return std::nullopt;
    // Before the listing, which would otherwise show what a killed batch
    // left: its placeholder as a file to rename, its temporary name as a name.
    if (repair == Repair::First && !repairInterruptedRenames(steps, output))
        return std::nullopt;
    Listing listing;
    listing.directory = std::move(*directory);
    try {
        const std::vector<std::string> parts = splitMaskList(options.maskList);
        if (options.mode != RunMode::DryRun && options.journaling == Journaling::Write) {
            listCurrentDirectoryInto(listing.names, listing.inodes, parts);
        } else if (options.mode == RunMode::DryRun) {
            listing.model = std::make_unique<DirectoryModel>();
            Result<FileDescriptor> here = openFile(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Where the model cannot be made ready, the listing goes on alone
            // and the model's own read tells what failed, as it always did.
            if (here && listing.model->prepare(std::move(here).value(), listing.directory)) {
                // The files the batch would move are asked about while the
                // directory is still read: which those are, the rule tells
                // from the name alone where it numbers nothing.
                const RenameRequest request = renameRequestOf(options);
                const bool numbers = request.numbering.counting == Counting::On;
                auto rule = std::make_shared<const NameRule>(request);
                listing.model->askAheadWhileListing([rule, numbers](std::string_view name) {
                    return numbers || rule->newNameFor(name, 0) != name;
                });
                listing.modelRead = listCurrentDirectoryInto(listing.names, parts, *listing.model);
            }
            else
                listCurrentDirectoryInto(listing.names, parts);
        } else {
            listCurrentDirectoryInto(listing.names, parts);
        }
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

int renameForReal(Listing& listing, const RenameRequest& request, Journaling journaling, StepLog& steps,
                  BatchOutput& output)
{
    JournalOutput journalOutput(output);
    if (journaling == Journaling::Write && !listing.names.empty()
        && !journalBatch(listing.names, listing.inodes, request, journalOutput))
        return ExitStatus::Trouble;
    // Only the journal needs them: the run's watch and output take what they free.
    std::vector<std::uint64_t>().swap(listing.inodes);
    PrintingObserver observer(output);
    BatchRun batch(listing.directory, &steps);
    try {
        const RunOutcome outcome = batch.run(listing.names, request, &observer);
        if (outcome.end == RunEnd::Stopped)
            return output.stopped(outcome.done, listing.names);
    } catch (const EInOutError& error) {
        switch (error.cause()) {
        case InOutCause::RenameFailed:
            break; // the observer printed it
        case InOutCause::DirectoryReplaced:
            output.directoryFailed(tr("another directory is now at %1"), listing.directory,
                                   RenameResult{error.code(), 0});
            break;
        case InOutCause::DirectoryGone:
        case InOutCause::ReentryFailed:
            output.directoryFailed(tr("cannot re-enter %1"), listing.directory, error.errnoValue());
            break;
        case InOutCause::Other:
            throw;
        }
        return ExitStatus::RenameFailed;
    }
    return ExitStatus::Success;
}

// The dry run's output: each step as the real run would report it.
class PlanPrinter : public PlanVisitor {
public:
    explicit PlanPrinter(BatchOutput& output) : m_output(output) { }

    bool stopRequested() override { return m_output.stopRequested(); }
    void visit(std::size_t index, std::size_t total, PlannedStep&& step) override
    {
        m_output.starting(index, total, step.listedName);
        if (step.outcome == PlannedOutcome::StopsHere)
            m_output.renameFailed(step.listedName, step.newName, step.result);
        else
            m_output.renamed(step.listedName, step.newName,
                             step.outcome == PlannedOutcome::BecomesHidden ? Visibility::BecomesHidden
                                                                           : Visibility::StaysListed);
    }

private:
    BatchOutput& m_output;
};

int playOnModel(Listing& listing, const RenameRequest& request, BatchOutput& output)
{
    if (listing.model == nullptr)
        listing.model = std::make_unique<DirectoryModel>();
    DirectoryModel& model = *listing.model;
    if (!listing.modelRead) {
        if (const Result<void> read = model.readCurrentDirectory(listing.directory); !read) {
            output.directoryFailed(tr("cannot list %1"), listing.directory, read.error());
            return ExitStatus::Trouble;
        }
    }
    PlanPrinter printer(output);
    const PlayOutcome outcome = playBatch(model, listing.names, request, printer);
    switch (outcome.end) {
    case PlayEnd::Finished:
        break;
    case PlayEnd::StopsHere:
        return ExitStatus::RenameFailed;
    case PlayEnd::Stopped:
        return output.stopped(outcome.index, listing.names);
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
    const bool changesFiles = options.mode != RunMode::DryRun;

    if (options.task == Task::Undo) {
        const std::optional<std::string> directory = enterDirectory(options, output);
        if (!directory)
            return ExitStatus::Trouble;
        output.setDirectory(*directory);
        if (changesFiles && (!stateFolderIsOurs(steps, output) || !repairInterruptedRenames(steps, output)))
            return ExitStatus::Trouble;
        JournalOutput journalOutput(output);
        const int status = undoLastBatch(*directory, options.mode, journalOutput, &steps);
        if (!output.finish())
            return status == ExitStatus::Success ? ExitStatus::RenameFailed : status;
        return status;
    }

    // Before anything: a folder of someone else's is not written into or read.
    if (changesFiles && !stateFolderIsOurs(steps, output))
        return ExitStatus::Trouble;
    std::optional<Listing> listing
        = enterAndList(options, changesFiles ? Repair::First : Repair::Never, steps, output);
    if (!listing)
        return ExitStatus::Trouble;
    // Only from here on: a listing changes nothing, so a signal may still end
    // it at once (one that hangs on a dead volume included).
    catchStopSignals();
    output.setDirectory(listing->directory);

    const RenameRequest request = renameRequestOf(options);
    const int status = options.mode == RunMode::DryRun ? playOnModel(*listing, request, output)
                                                       : renameForReal(*listing, request, options.journaling, steps, output);
    if (!output.finish())
        return status == ExitStatus::Success ? ExitStatus::RenameFailed : status;
    return status;
}

} // namespace marv
