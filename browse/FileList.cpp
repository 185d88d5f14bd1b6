#include "FileList.h"

#include "CurrentDirectory.h"
#include "DirectoryWatch.h"
#include "Listing.h"
#include "MaskList.h"
#include "Volumes.h"
#include "core/Exception.h"
#include "core/NameRewrite.h"

#include <algorithm>

namespace marv {

namespace {

// Two spellings of one directory on a volume that ignores case: same volume,
// same bytes below it up to A-Z.
bool sameDirectoryIgnoringCase(const std::string& left, const std::string& right)
{
    if (lowerAscii(left) != lowerAscii(right))
        return false;
    if (caseRuleFor(left) != CaseRule::Insensitive || caseRuleFor(right) != CaseRule::Insensitive)
        return false;
    // Two case-ignoring volumes mounted at points that differ only in case
    // are still two volumes.
    const std::vector<Volume> volumes = readVolumes();
    const int volume = volumeIndexOf(volumes, left);
    return volume >= 0 && volume == volumeIndexOf(volumes, right);
}

} // namespace

FileList::FileList() : m_directory(currentDirectory()) { }

void FileList::setMask(const std::string& maskList)
{
    if (maskList == m_mask)
        return;
    m_mask = maskList;
    reread();
}

void FileList::setDirectory(const std::string& path)
{
    if (path == m_directory || sameDirectoryIgnoringCase(path, m_directory))
        return;
    // A relative path is taken from the list's own directory; if that has
    // gone meanwhile, from wherever the process is.
    tryEnterDirectory(m_directory);
    enterDirectory(path);
    std::string entered;
    try {
        entered = currentDirectory();
    } catch (...) {
        // Keep the coupling: the list still shows its old directory.
        tryEnterDirectory(m_directory);
        throw;
    }
    m_directory = std::move(entered);
    reread();
}

void FileList::reread()
{
    enterDirectory(m_directory);
    listIntoEntries();
}

void FileList::listIntoEntries()
{
    std::vector<std::string> fresh;
    try {
        fresh = listCurrentDirectory(splitMaskList(m_mask), [this](bool on) { holdBusy(on); });
    } catch (...) {
        m_entries.clear();
        if (entriesChanged)
            entriesChanged();
        throw;
    }
    m_entries = std::move(fresh);
    if (entriesChanged)
        entriesChanged();
}

void FileList::holdBusy(bool on)
{
    if (on) {
        if (m_busyHolds++ == 0 && busyChanged)
            busyChanged(true);
    } else if (m_busyHolds > 0 && --m_busyHolds == 0 && busyChanged) {
        busyChanged(false);
    }
}

RunOutcome FileList::runRename(const RenameRequest& request, RenameObserver* observer)
{
    const std::vector<std::string> names = m_entries;
    const bool longRun = names.size() >= kBusyFromCount;
    if (longRun)
        holdBusy(true);
    struct BusyRelease {
        FileList* list;
        bool held;
        ~BusyRelease()
        {
            if (held)
                list->holdBusy(false);
        }
    } busyRelease{this, longRun};

    bool renamedAny = false;
    // Entering the directory again only matters when its path may no longer
    // lead to it; as long as nothing touched the path it changes nothing and
    // cannot fail, so the watch lets the re-read skip it.
    DirectoryWatch watch;
    watch.start(m_directory);
    const auto enterAfterRename = [this, &renamedAny, &watch] {
        renamedAny = true;
        if (watch.changedSinceLastLook())
            enterDirectory(m_directory);
    };
    RunOutcome outcome;
    try {
        outcome = renameRun(names, request, enterAfterRename, observer);
    } catch (...) {
        if (renamedAny) {
            try {
                reread();
            } catch (...) {
                // The run's own failure is what the user must see.
            }
        }
        throw;
    }
    if (renamedAny)
        reread();
    return outcome;
}

} // namespace marv
