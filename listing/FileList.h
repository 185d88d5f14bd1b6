// The file list's rules without a window: the names of one directory that
// the mask list selects, kept sorted, and the current-directory coupling.
#pragma once

#include "listing/DirectoryPass.h"
#include "listing/Listing.h"
#include "core/NameList.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

class FileList {
public:
    // Takes the process's current directory, mask list "*.*", no entries yet.
    FileList();

    const std::string& directory() const { return m_directory; }
    const std::string& mask() const { return m_mask; }
    // The entries as the list keeps them, packed.
    const NameList& names() const { return m_entries; }
    // A copy as strings, for a plan over them.
    [[nodiscard]] std::vector<std::string> entries() const { return m_entries.toStrings(); }
    int count() const { return int(m_entries.size()); }
    std::string_view entry(int index) const { return m_entries[std::size_t(index)]; }

    // Stores and re-reads when `maskList` differs byte for byte.
    void setMask(const std::string& maskList);

    // Setting the directory (the apply path): no-op when equal (two spellings
    // are equal where the volume takes them for one entry: sameDirectory,
    // volumes/VolumeRules.h), else enter, take getcwd(), re-read.
    // Raises EInOutError: when the path cannot be entered, directory and
    // entries are kept; when it is entered but cannot be read, it becomes the
    // directory and the list is empty.
    // A `pass` of the directory entered (the directory list's, read at this
    // change of directory) serves the listing in place of a second read;
    // one of another directory, or of one no longer at its path, is dropped
    // and the directory read as ever.
    void setDirectory(const std::string& path, std::optional<DirectoryPass> pass = {});
    void applyPath(const std::string& path, std::optional<DirectoryPass> pass = {})
    {
        setDirectory(path, std::move(pass));
    }

    // Makes the directory current (EInOutError on failure, entries kept), then
    // lists. A listing that fails leaves the list empty and raises EInOutError
    // once per directory: while the same directory stays unreadable, later
    // re-reads list nothing without raising; a listing that works, or another
    // directory, ends that. A list that cannot take another entry (ListLimit)
    // raises EOutOfResources and keeps the entries it took.
    void reread();
    // The same, served from `pass` where it was read from the list's
    // directory as that stands now (the first listing at start-up).
    void rereadServedBy(std::optional<DirectoryPass> pass);

    // Called with true once an entry lands at position 100, false at the end.
    std::function<void(bool)> busyChanged;
    // Called right before the entries change, and after they changed: the
    // window's model begins its reset in the first and ends it in the second,
    // so that no view ever sees the new entries under the old rows.
    std::function<void()> entriesAboutToChange;
    std::function<void()> entriesChanged;

    // Keeps the busy signal on from Take to the matching Release, however
    // many listings happen between (a batch over a long list holds it).
    enum class BusyHold { Take, Release };
    void holdBusy(BusyHold hold);

private:
    // Lists the current directory into the entries; a failed listing leaves
    // the list empty, never showing names of another directory; a full one
    // keeps what it took.
    // From `pass` when given (its files, or its read error), else from disk.
    void listIntoEntries(DirectoryPass* pass = nullptr);
    void replaceEntries(NameList fresh);

    std::string m_directory;
    std::string m_mask = "*.*";
    NameList m_entries;
    // The directory whose listing failed last and was reported; empty when
    // the last listing worked.
    std::string m_reportedUnreadable;
    int m_busyHolds = 0;
};

} // namespace marv
