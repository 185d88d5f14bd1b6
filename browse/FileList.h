// The file list's rules without a window: the names of one directory that
// the mask list selects, kept sorted, and the current-directory coupling.
#pragma once

#include "Listing.h"
#include "core/RenameRun.h"

#include <functional>
#include <string>
#include <vector>

namespace marv {

class FileList {
public:
    // Takes the process's current directory, mask list "*.*", no entries yet.
    FileList();

    const std::string& directory() const { return m_directory; }
    const std::string& mask() const { return m_mask; }
    const std::vector<std::string>& entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    const std::string& entry(int index) const { return m_entries[std::size_t(index)]; }

    // Stores and re-reads when `maskList` differs byte for byte.
    void setMask(const std::string& maskList);

    // Setting the directory (the apply path): no-op when equal (case folded only
    // on volumes that ignore case), else enter, take getcwd(), re-read.
    // Two spellings count as equal only on one case-ignoring volume.
    // Raises EInOutError: when the path cannot be entered, directory and
    // entries are kept; when it is entered but cannot be read, it becomes the
    // directory and the list is empty.
    void setDirectory(const std::string& path);
    void applyPath(const std::string& path) { setDirectory(path); }

    // Makes the directory current (EInOutError on failure, entries kept), then
    // lists; a listing that fails raises EInOutError and leaves the list empty.
    void reread();

    // Called with true once an entry lands at position 100, false at the end.
    std::function<void(bool)> busyChanged;
    // Called after the entries changed (the window resets its model here).
    std::function<void()> entriesChanged;

    // A rename run over the entries with the re-read coalesced: after each
    // rename the directory is made current (so a failure ends the run where
    // it should), and the listing itself happens once at the end. Entering
    // is skipped while a watch on the directory and the ones above it sees
    // nothing happen to them; without a watch it follows every rename.
    // The list is listed again once whenever at least one rename took effect,
    // also when the run then failed; when nothing was renamed it stays as it
    // was. The run's own failure is the one raised. Runs over more than 100
    // names keep the busy signal on from the start to the end. A stop that
    // the observer asks for ends the run like its last name: the list is
    // listed again when a rename took effect, and the outcome tells.
    RunOutcome runRename(const RenameRequest& request, RenameObserver* observer = nullptr);

private:
    // Lists the current directory into the entries; a failed listing leaves
    // the list empty, never showing names of another directory.
    void listIntoEntries();
    void holdBusy(bool on);

    std::string m_directory;
    std::string m_mask = "*.*";
    std::vector<std::string> m_entries;
    int m_busyHolds = 0;
};

} // namespace marv
