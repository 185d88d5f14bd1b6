// The batch: every listed name gets its new name, in order; the first
// failure ends the run, and an observer may stop it between two renames.
//
//   ShowProgress progress;  // a RenameObserver
//   const marv::NameList names = listed();  // packed: a million names need no million strings
//   const marv::RunOutcome outcome = marv::renameRun(names, {"IMG_", "img-"}, reread, &progress);
//   if (outcome.end == marv::RunEnd::Stopped)
//       tellUser("stopped before " + names[outcome.done]);
//
// A stop lands between two renames, never inside one: the run asks
// `stopRequested()` before each rename and nowhere else, so a rename that has
// begun always runs to its end, also where it takes several system calls (a
// volume that refuses RENAME_NOREPLACE, a change of letter case through a
// temporary name). A signal handler that wants to stop a run must therefore
// do nothing but set a flag that `stopRequested()` reads, and be installed
// with SA_RESTART, so that no system call of the rename in hand comes back
// with EINTR half-way; the command line's handlers are made so.
#pragma once

#include "core/NameList.h"
#include "core/NameRewrite.h"
#include "core/RenameOperation.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

// Told about each step, for callers that report progress (the command line's
// -v and progress line, the window's progress dialog), and asked whether to go on.
class RenameObserver {
public:
    virtual ~RenameObserver() = default;
    // Asked before each rename; true ends the run there, with that rename not done.
    virtual bool stopRequested() { return false; }
    // The rename in hand, before it is tried: the name at `index` (from 0) of `total`.
    virtual void starting(std::size_t /*index*/, std::size_t /*total*/, const std::string& /*listedName*/) { }
    virtual void renamed(const std::string& /*listedName*/, const std::string& /*newName*/) { }
    virtual void failed(const std::string& /*listedName*/, const std::string& /*newName*/,
                        const RenameResult& /*result*/) { }
};

enum class RunEnd { Finished, Stopped };

// How a run that raised nothing ended. A stop is no failure: what was asked
// for happened, and everything before it is done.
struct RunOutcome {
    RunEnd end = RunEnd::Finished;
    // Renames done; after a stop, names[done] is the first name left as it was.
    std::size_t done = 0;
};

// Renames each of `names` (a snapshot: every entry once, in order) to its new
// name. After every successful rename it calls `reread`; an exception of
// `reread` passes unchanged. At the first failed rename it raises EInOutError
// with that rename's code and its reason (InOutCause::RenameFailed, the
// errno value, the listed and the new name, where the file was stranded),
// without calling `reread`. An empty list does nothing. The observer, when
// there is one, may stop the run before any rename. Every rename tells its
// steps to `steps` (none: multi-step renames leave no trace).
[[nodiscard]] RunOutcome renameRun(const NameList& names, const RenameRequest& request,
                                   const std::function<void()>& reread, RenameObserver* observer,
                                   StepRecorder* steps = nullptr);

// The same without an observer: nothing can stop it, so it has nothing to tell.
void renameRun(const NameList& names, const RenameRequest& request, const std::function<void()>& reread);

} // namespace marv
