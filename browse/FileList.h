// The file list's rules without a window: the names of one directory that
// the mask list selects, kept sorted, and the current-directory coupling.
#pragma once

#include "core/RenameRun.h"

#include <functional>
#include <string>
#include <vector>

namespace marv {

// The listing rule on its own: plain files and links that do not lead to a
// directory, no hidden names; one entry per matching mask part; sorted with
// A-Z folded, ties by bytes. Lists the current directory.
std::vector<std::string> listCurrentDirectory(const std::vector<std::string>& maskParts,
                                              const std::function<void(bool)>& busy = {});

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
    // Raises EInOutError; on failure directory and entries are kept.
    void setDirectory(const std::string& path);
    void applyPath(const std::string& path) { setDirectory(path); }

    // Makes the directory current (EInOutError on failure, entries kept), then lists.
    void reread();

    // Called with true once an entry lands at position 100, false at the end.
    std::function<void(bool)> busyChanged;
    // Called after the entries changed (the window resets its model here).
    std::function<void()> entriesChanged;

    // A rename run over the entries with the re-read coalesced: after each
    // rename the directory is made current (so a failure ends the run where
    // it should), and the listing itself happens once at the end.
    void runRename(const RenameRequest& request, RenameObserver* observer = nullptr);

private:
    std::string m_directory;
    std::string m_mask = "*.*";
    std::vector<std::string> m_entries;
};

} // namespace marv
