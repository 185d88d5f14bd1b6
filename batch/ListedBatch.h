// The batch over a file list: its entries, renamed by the one batch run
// (BatchRun) in the list's directory, and the list listed again afterwards.
//
//   RunOutcome outcome = runListedBatch(list, request, &observer, &stepLog);
//
// The re-read after each rename is coalesced: the batch re-enters the
// directory whenever its path may have changed, so a failure ends the run
// where a re-read after each rename would, and the listing itself happens
// once at the end. The list is listed again once whenever at least one rename
// took effect, also when the run then failed; when nothing was renamed it
// stays as it was. When the directory is no longer at its path (gone, or
// another directory there) the list keeps what it showed and the process
// stays in the directory it listed, wherever that is now; the next re-read or
// change of directory goes by the path and finds whatever stands there. The
// run's own failure is the one raised. Runs over more than 100 names keep the
// list's busy signal on from the start to the end. A stop that the observer
// asks for ends the run like its last name: the list is listed again when a
// rename took effect, and the outcome tells. Its renames record their steps
// in `steps` (the process's step log).
#pragma once

#include "core/RenameRun.h"
#include "listing/FileList.h"

namespace marv {

[[nodiscard]] RunOutcome runListedBatch(FileList& list, const RenameRequest& request,
                                        RenameObserver* observer = nullptr, StepRecorder* steps = nullptr);

} // namespace marv
