// Renaming one file of the current directory without ever replacing
// another one, and the rules every rename shares with the dry run's model.
//
//   RenameContext run(&stepLog);              // one per batch, optional
//   const RenameResult result = renameEntry("IMG_1.JPG", "img_1.jpg", &run);
//   if (!result.ok()) report(result.code, result.strandedName);
#pragma once

#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace marv {

// The steps of a rename that takes more than one system call, each told to
// the process's StepRecorder before it is taken, so that a process killed
// between two steps leaves a record of how to finish or take back what it
// began (batch/StepLog.h writes them, batch/StepRepair.h acts on them).
enum class RenameStep : std::uint8_t {
    // linkat(from, to), then unlinkat(from).
    LinkThenUnlink = 1,
    // An empty file of ours takes `to` (openat O_CREAT|O_EXCL), then
    // renameat(from, to) replaces it.
    ReserveName = 2,
    // That empty file now stands at `to`: `device` and `inode` are its own.
    NameReserved = 3,
    // A change of letter case: from -> temporary -> to, each step one of the
    // above or the no-replace rename, and temporary -> from again when the
    // second step fails.
    ViaTemporaryName = 4,
};

struct StepIntent {
    RenameStep step = RenameStep::LinkThenUnlink;
    std::string_view from;
    std::string_view to;
    std::string_view temporary; // ViaTemporaryName only
    std::uint64_t device = 0;   // NameReserved only
    std::uint64_t inode = 0;    // NameReserved only
    std::int64_t recordedAt = 0; // ReserveName: when, in nanoseconds since the epoch
    // The RenameContext whose rename takes the step (its serial number; 0:
    // none). Not written down: it tells the recorder that the step is taken
    // in the same directory as the last one of that context, which a context
    // never leaves, so that the recorder need not ask which directory it is.
    std::uint64_t context = 0;
};

// Where the steps go: the process's step log, handed to every rename in its
// RenameContext. Every rename of the process, the batch's, the undo's and the
// repair's own, has to leave its trace.
class StepRecorder {
public:
    virtual ~StepRecorder() = default;
    // Before the step: a failure (its errno value) means the step is not
    // taken and the rename fails with that error.
    [[nodiscard]] virtual Result<void> record(const StepIntent& intent) = 0;
    // Two steps at once, `first` before `second`, both before either is
    // taken: a recorder that can write them in one go should. Should only
    // the first reach the record, that is a record of a rename that had not
    // begun its second step, which is what a repair then finds.
    [[nodiscard]] virtual Result<void> recordTogether(const StepIntent& first, const StepIntent& second)
    {
        MARV_TRY(record(first));
        return record(second);
    }
    // The rename whose steps were recorded is whole again: done, or taken
    // back, or failed with nothing left of it.
    virtual void settled() = 0;
    // The rename whose steps were recorded failed and could not be taken
    // back whole (the volume went away under it, say): its records must stay
    // for a repair, and the steps of later renames go elsewhere.
    virtual void leftUnsettled() = 0;
};

struct [[nodiscard]] RenameResult {
    RenameResult() = default;
    RenameResult(std::int32_t messageCode, int errnoValue) : code(messageCode), errnoValue(errnoValue) { }

    std::int32_t code = 0; // 0 on success, else the message code (IoErrorTexts.h)
    int errnoValue = 0;    // the system's own error, for detailed reports
    // Set only when a change of letter case failed half-way and the file
    // could not be given its listed name back: the temporary name it now bears.
    std::string strandedName;

    [[nodiscard]] bool ok() const { return code == 0; }
    // The failure for an errno value, with its message code.
    [[nodiscard]] static RenameResult failure(int errnoValue);
    // "Invalid filename": a name that is no bare name (see isBareName).
    [[nodiscard]] static RenameResult invalidName();
};

// Whether `name` can stand for an entry of the current directory: not empty,
// not "." or "..", no "/" and no NUL byte. A rename refuses every other name
// before any system call, so that it never leaves the directory.
[[nodiscard]] bool isBareName(std::string_view name);

// The temporary name a change of letter case passes through: one the file
// list shows (no leading dot, the listed name's extension kept) and that
// tells what the file was: "IMG_0001.JPG" -> "IMG_0001~renaming-4711-0.JPG".
// The listed name's stem is cut (at a UTF-8 boundary) so that the result
// fits in 255 bytes.
[[nodiscard]] std::string temporaryNameFor(std::string_view listedName, long processId, unsigned attempt);

class DirectorySpellings;

// What one batch keeps between its renames, so that a change of letter case
// on a volume that ignores case does not read the whole directory each time:
// the exact spellings of the directory's names, read once when first needed
// and kept up to date by the batch's own renames, and what the batch renamed
// to what; and the StepRecorder its renames tell their steps (none: a
// multi-step rename leaves no trace). Optional: renameEntry without one reads
// what it needs each time and records nothing; a fresh context for each
// rename does the same, with the steps recorded. One context serves one
// batch in one directory: the process may enter that directory again between
// two renames, never another one, so that what the context learnt of the
// directory (its spellings, the ways its volume refuses) holds for the
// whole batch without being asked again.
class RenameContext {
public:
    explicit RenameContext(StepRecorder* steps = nullptr);
    ~RenameContext();
    RenameContext(const RenameContext&) = delete;
    RenameContext& operator=(const RenameContext&) = delete;

private:
    friend RenameResult renameEntry(const std::string&, const std::string&, RenameContext*);
    std::unique_ptr<DirectorySpellings> m_spellings;
    StepRecorder* m_steps;
    std::uint64_t m_serial; // unique in the process, for StepIntent::context
};

// Renames `listedName` to `newName`, both relative to the process's current
// directory. Never replaces an existing file; a failure changes nothing
// (but see RenameResult::strandedName). Rules in RenameOperation.cpp: same
// name, case-only changes on volumes that ignore case, a name listed twice,
// fallbacks where RENAME_NOREPLACE is refused, invalid names.
[[nodiscard]] RenameResult renameEntry(const std::string& listedName, const std::string& newName,
                                       RenameContext* context = nullptr);

} // namespace marv
