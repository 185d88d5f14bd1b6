// The floor the file list's listing is measured against: one readdir pass
// keeping every name that does not begin with ".", then one sort with A-Z
// folded, ties by bytes. No mask, no type check, no current directory.
#pragma once

#include <algorithm>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <vector>

namespace marv::bench {

inline std::vector<std::string> bareReaddirSort(const char* directory)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory);
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int folded = ::strcasecmp(a.c_str(), b.c_str());
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

} // namespace marv::bench
