// Volumes standing in for drives, and the per-volume memory of the last
// directory that makes going back to a volume land where the user left it.
#include "listing/DriveSelector.h"

#include "sys/CurrentDirectory.h"
#include "listing/DirectoryList.h"
#include "core/Exception.h"

namespace marv {

DriveSelector::DriveSelector()
    : DriveSelector(readVolumes(), currentDirectory())
{
}

DriveSelector::DriveSelector(std::vector<Volume> volumes, const std::string& currentDirectory)
    : m_volumes(std::move(volumes))
{
    m_drive = volumeIndexOf(currentDirectory);
    noteDirectory(currentDirectory);
}

void DriveSelector::noteDirectory(const std::string& directory)
{
    const int index = volumeIndexOf(directory);
    if (index >= 0)
        m_lastDirectory[index] = directory;
}

std::string DriveSelector::targetFor(int index) const
{
    if (index < 0 || index >= int(m_volumes.size()))
        return {};
    if (const auto last = m_lastDirectory.find(index); last != m_lastDirectory.end())
        return last->second;
    return m_volumes[std::size_t(index)].mountPoint;
}

int DriveSelector::volumeIndexOf(const std::string& path) const
{
    return marv::volumeIndexOf(m_volumes, path);
}

void setDirectoryListDrive(DirectoryList& list, DriveSelector& selector)
{
    const int drive = selector.drive();
    if (drive < 0 || drive >= int(selector.volumes().size()) || selector.volumeIndexOf(list.directory()) == drive)
        return;
    selector.noteDirectory(list.directory());
    const std::string last = selector.targetFor(drive);
    const std::string& mountPoint = selector.volumes()[std::size_t(drive)].mountPoint;
    try {
        list.moveTo(last);
    } catch (const EInOutError&) {
        if (last == mountPoint)
            throw;
        list.moveTo(mountPoint); // the directory left there is gone; the volume may not be
    }
    selector.noteDirectory(list.directory());
}

} // namespace marv
