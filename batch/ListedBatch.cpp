#include "batch/ListedBatch.h"

#include "batch/BatchRun.h"
#include "core/Exception.h"
#include "core/ScopeExit.h"
#include "listing/Listing.h"

namespace marv {

RunOutcome runListedBatch(FileList& list, const RenameRequest& request, RenameObserver* observer,
                          StepRecorder* steps)
{
    // A copy, packed as the list keeps it: the re-read after the run
    // replaces the entries, and a million names as strings would take
    // another 32 MB.
    const NameList names = list.names();
    const bool longRun = names.size() >= kBusyFromCount;
    if (longRun)
        list.holdBusy(FileList::BusyHold::Take);
    const ScopeExit busyRelease([&list, longRun] {
        if (longRun)
            list.holdBusy(FileList::BusyHold::Release);
    });

    BatchRun batch(list.directory(), steps);
    RunOutcome outcome;
    // A directory no longer at its path is not listed again: the list keeps
    // showing what it showed, and the process stays in the directory it
    // listed, so that the names shown still name its files.
    const auto rereadAfterFailure = [&](bool directoryLost) {
        if (batch.renamedAny() && !directoryLost) {
            try {
                list.reread();
            } catch (...) {
                // The run's own failure is what the user must see.
            }
        }
    };
    try {
        outcome = batch.run(names, request, observer);
    } catch (const EInOutError& error) {
        rereadAfterFailure(error.cause() == InOutCause::DirectoryGone
                           || error.cause() == InOutCause::DirectoryReplaced);
        throw;
    } catch (...) {
        rereadAfterFailure(false);
        throw;
    }
    if (batch.renamedAny())
        list.reread();
    return outcome;
}

} // namespace marv
