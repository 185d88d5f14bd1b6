// The drive selector's rules: one row per volume, built once, and where
// going to a volume leads (the directory last shown there in this run).
#pragma once

#include "volumes/Volumes.h"

#include <map>
#include <string>
#include <vector>

namespace marv {

class DirectoryList;

class DriveSelector {
public:
    // Reads the volumes once; the drive is the volume of the current directory.
    DriveSelector();
    explicit DriveSelector(std::vector<Volume> volumes, const std::string& currentDirectory);

    const std::vector<Volume>& volumes() const { return m_volumes; }
    int drive() const { return m_drive; } // -1: none
    void setDrive(int index) { m_drive = index; }

    // Remembers `directory` as the last one shown on its volume. The window
    // calls it after every change of the directory list.
    void noteDirectory(const std::string& directory);

    // Where going to volume `index` leads: the last directory noted there, or its mount point.
    [[nodiscard]] std::string targetFor(int index) const;

    [[nodiscard]] int volumeIndexOf(const std::string& path) const;

private:
    std::vector<Volume> m_volumes;
    std::map<int, std::string> m_lastDirectory;
    int m_drive = -1;
};

// Setting the directory list's drive (what driveboxChange does): nothing when
// the list is already on the selector's volume or the selector holds none;
// else the list moves to the volume's last directory, or to its mount point
// when that directory cannot be entered any more. When the volume cannot be
// entered at all, raises EInOutError and nothing changes.
void setDirectoryListDrive(DirectoryList& list, DriveSelector& selector);

} // namespace marv
