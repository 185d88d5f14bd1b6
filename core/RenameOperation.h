// Renaming one file of the current directory without ever replacing
// another one, and the rules every rename shares with the dry run's model.
//
//   RenameContext run;                       // one per batch, optional
//   const RenameResult result = renameEntry("IMG_1.JPG", "img_1.jpg", &run);
//   if (!result.ok()) report(result.code, result.strandedName);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace marv {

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

class DirectorySpellings;

// What one batch keeps between its renames, so that a change of letter case
// on a volume that ignores case does not read the whole directory each time:
// the exact spellings of the directory's names, read once when first needed
// and kept up to date by the batch's own renames, and what the batch renamed
// to what. Optional: renameEntry without one reads what it needs each time.
// One context serves one batch in one directory.
class RenameContext {
public:
    RenameContext();
    ~RenameContext();
    RenameContext(const RenameContext&) = delete;
    RenameContext& operator=(const RenameContext&) = delete;

private:
    friend RenameResult renameEntry(const std::string&, const std::string&, RenameContext*);
    std::unique_ptr<DirectorySpellings> m_spellings;
};

// Renames `listedName` to `newName`, both relative to the process's current
// directory. Never replaces an existing file; a failure changes nothing
// (but see RenameResult::strandedName). Rules in RenameOperation.cpp: same
// name, case-only changes on volumes that ignore case, a name listed twice,
// fallbacks where RENAME_NOREPLACE is refused, invalid names.
[[nodiscard]] RenameResult renameEntry(const std::string& listedName, const std::string& newName,
                                       RenameContext* context = nullptr);

} // namespace marv
