// The directory list's rules without a window: path rows from "/" down to the
// current directory, then its subdirectories, and moving between them.
#pragma once

#include "listing/DirectoryPass.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marv {

enum class DirRowKind { OpenFolder, CurrentFolder, ClosedFolder };

struct DirRow {
    std::string text; // "/" for the root row, else one name (bytes)
    std::string path; // the full path the row stands for
    DirRowKind kind = DirRowKind::ClosedFolder;
    int depth = 0;    // indentation level
};

// The subdirectories a DirectoryPass found (and links to directories;
// without "." "..", and hidden ones), duplicates dropped, sorted
// case-insensitively in the order of the C library's current locale
// (LC_COLLATE, LC_CTYPE), ties by bytes. A byte that does not decode sorts
// as the Latin-1 letter of its value.
[[nodiscard]] std::vector<std::string> sortSubdirectories(std::vector<std::string> names);

class DirectoryList {
public:
    // Takes the process's current directory and builds the rows; no change event.
    DirectoryList();

    const std::string& directory() const { return m_directory; }
    const std::vector<DirRow>& rows() const { return m_rows; }
    int currentRow() const { return m_currentRow; }

    // Double click or Enter on a row. A target equal to the directory does
    // nothing (names compared byte for byte, or below the mount point of a
    // volume that folds names by that volume's folding: sameDirectory in
    // volumes/VolumeRules.h). On failure raises
    // EInOutError, restores the process's current directory and keeps
    // everything; on success the process stays in the new directory, the
    // rows are rebuilt and changed is called once.
    void openRow(int row);

    // Goes to `path` by the same rules (used when a drive is picked). A
    // relative path is taken from the list's directory.
    void moveTo(const std::string& path);

    // The plain files of the pass that built the present rows, once: the
    // file list serves its listing at this change of directory from them
    // instead of reading the directory a second time. Empty once taken.
    [[nodiscard]] std::optional<DirectoryPass> takePass();

    // Called right before the directory and its rows change; `changed`
    // follows once they have (the window's model resets between the two).
    std::function<void()> rowsAboutToChange;
    // Raised once after each successful change of directory.
    std::function<void()> changed;

private:
    void rebuild();
    std::string m_directory;
    std::vector<DirRow> m_rows;
    int m_currentRow = 0;
    std::optional<DirectoryPass> m_pass;
};

} // namespace marv
