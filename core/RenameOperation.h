// Renaming one file of the current directory without ever replacing
// another one.
#pragma once

#include <cstdint>
#include <string>

namespace marv {

struct RenameResult {
    std::int32_t code = 0; // 0 on success, else the message code (IoErrorTexts.h)
    int errnoValue = 0;    // the system's own error, for detailed reports
    bool ok() const { return code == 0; }
};

// Renames `listedName` to `newName`, both relative to the process's current
// directory. Never replaces an existing file; a failure changes nothing.
// Rules in RenameOperation.cpp: same name, case-only changes on volumes that
// ignore case, fallbacks where RENAME_NOREPLACE is refused, invalid names.
RenameResult renameEntry(const std::string& listedName, const std::string& newName);

} // namespace marv
