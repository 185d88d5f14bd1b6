#include "listing/FileList.h"

#include "sys/CurrentDirectory.h"
#include "listing/Listing.h"
#include "listing/MaskList.h"
#include "volumes/VolumeRules.h"
#include "core/Exception.h"
#include "core/NameRewrite.h"

#include <algorithm>

namespace marv {

namespace {

// A mask list that can match nothing lists without reading the directory.
bool readsAnything(const std::vector<std::string>& parts)
{
    return std::any_of(parts.begin(), parts.end(),
                       [](const std::string& part) { return !MaskPattern(part).matchesNothing(); });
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

void FileList::setDirectory(const std::string& path, std::optional<DirectoryPass> pass)
{
    if (path == m_directory || sameDirectory(path, m_directory))
        return;
    // A relative path is taken from the list's own directory; if that has
    // gone meanwhile, from wherever the process is: its failure is no failure.
    (void)tryEnterDirectory(m_directory);
    enterDirectory(path);
    std::string entered;
    try {
        entered = currentDirectory();
    } catch (...) {
        // Keep the coupling: the list still shows its old directory. The
        // failure being raised is the one to report.
        (void)tryEnterDirectory(m_directory);
        throw;
    }
    m_directory = std::move(entered);
    rereadServedBy(std::move(pass));
}

void FileList::reread()
{
    rereadServedBy(std::nullopt);
}

void FileList::rereadServedBy(std::optional<DirectoryPass> pass)
{
    enterDirectory(m_directory);
    // A pass of another directory, or of one that has since been replaced
    // at this path, would show names that are not here.
    if (pass && pass->directory == m_directory && describesCurrentDirectory(*pass))
        listIntoEntries(&*pass);
    else
        listIntoEntries();
}

void FileList::listIntoEntries(DirectoryPass* pass)
{
    const std::vector<std::string> parts = splitMaskList(m_mask);
    NameList fresh;
    try {
        const auto busy = [this](bool on) { holdBusy(on ? BusyHold::Take : BusyHold::Release); };
        if (pass == nullptr)
            listCurrentDirectoryInto(fresh, parts, busy);
        else if (pass->readError != 0 && readsAnything(parts))
            raiseInOutErrorFromErrno(pass->readError);
        else
            listNamesInto(fresh, parts, std::move(pass->files), busy);
    } catch (const EOutOfResources&) {
        // A full list keeps the entries it took.
        replaceEntries(std::move(fresh));
        throw;
    } catch (const EInOutError&) {
        // Told once: a filter typed keystroke by keystroke in a folder that
        // can be entered but not read would otherwise raise at every key.
        const bool toldAlready = m_reportedUnreadable == m_directory;
        m_reportedUnreadable = m_directory;
        replaceEntries({});
        if (toldAlready)
            return;
        throw;
    } catch (...) {
        replaceEntries({});
        throw;
    }
    // A mask list that can match nothing reads nothing, and so says nothing
    // of whether the directory has become readable.
    if (readsAnything(parts))
        m_reportedUnreadable.clear();
    replaceEntries(std::move(fresh));
}

void FileList::replaceEntries(NameList fresh)
{
    if (entriesAboutToChange)
        entriesAboutToChange();
    m_entries = std::move(fresh);
    if (entriesChanged)
        entriesChanged();
}

void FileList::holdBusy(BusyHold hold)
{
    if (hold == BusyHold::Take) {
        if (m_busyHolds++ == 0 && busyChanged)
            busyChanged(true);
    } else if (m_busyHolds > 0 && --m_busyHolds == 0 && busyChanged) {
        busyChanged(false);
    }
}

} // namespace marv
