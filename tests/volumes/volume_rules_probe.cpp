// Measures what a volume answers to renames, for the table of volume rules
// (volumes/VolumeRules.cpp): run it in an empty directory on the volume.
//
//   unshare -m bash tests/core/case_volume.sh exfat build/tests/volumes/volume_rules_probe [--fold-scan]
//
// Prints, for the rename operation of the program (renameEntry) and for a
// plain rename(2) onto a free name: which bytes a name may not hold (inside
// a name and at its end), the longest name in bytes and in characters of
// 1, 2, 3 and 4 UTF-8 bytes, which letters fold together, what becomes of
// trailing dots and spaces, and the answer to case-only changes.
// --beyond-unicode tries an overlong form and code points no UTF-16 can hold
// (a driver may die of them).
// --fold-scan also compares the volume's folding of every BMP letter with
// the C library's towupper().
#include "core/RenameOperation.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool touch(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::vector<std::string> entries()
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(".");
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr)
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    if (dir)
        ::closedir(dir);
    return names;
}

void clear()
{
    for (const std::string& name : entries())
        ::unlink(name.c_str());
}

std::string shown(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

const char* errnoName(int error)
{
    switch (error) {
    case 0: return "ok";
    case EINVAL: return "EINVAL";
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case EEXIST: return "EEXIST";
    case ENOENT: return "ENOENT";
    case ENAMETOOLONG: return "ENAMETOOLONG";
    case EILSEQ: return "EILSEQ";
    case EIO: return "EIO";
    default: return std::strerror(error);
    }
}

// renameEntry("p", name) on a directory holding "p" alone; what is then stored.
std::string throughRenameEntry(const std::string& name)
{
    clear();
    touch("p");
    const marv::RenameResult result = marv::renameEntry("p", name);
    std::string stored;
    for (const std::string& entry : entries())
        stored += (stored.empty() ? "" : ",") + shown(entry);
    return std::string(errnoName(result.errnoValue)) + " code=" + std::to_string(result.code) + " stored=" + stored;
}

std::string throughPlainRename(const std::string& name)
{
    clear();
    touch("p");
    return errnoName(::rename("p", name.c_str()) == 0 ? 0 : errno);
}

std::string repeated(const std::string& unit, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

void longest(const char* label, const std::string& unit)
{
    std::size_t best = 0;
    for (std::size_t count = 1; count <= 300; ++count) {
        clear();
        touch("p");
        if (marv::renameEntry("p", repeated(unit, count)).ok())
            best = count;
        else
            break;
    }
    std::printf("longest %-8s %zu units = %zu bytes; one more: %s\n", label, best, best * unit.size(),
                throughRenameEntry(repeated(unit, best + 1)).c_str());
}

std::string utf8(wchar_t c)
{
    char buffer[8];
    std::mbstate_t state {};
    const std::size_t length = std::wcrtomb(buffer, c, &state);
    return length == std::size_t(-1) ? std::string() : std::string(buffer, length);
}

// Whether the volume finds a file created as "f" + a under "f" + b.
const char* folds(const std::string& a, const std::string& b)
{
    clear();
    if (!touch("f" + a))
        return "cannot create";
    struct stat info {};
    return ::stat(("f" + b).c_str(), &info) == 0 ? "same file" : "apart";
}

void foldScan()
{
    unsigned towupperPairs = 0, volumeAgrees = 0;
    for (wchar_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xd800 && c < 0xe000)
            continue;
        const wchar_t upper = wchar_t(std::towupper(wint_t(c)));
        if (upper == c)
            continue;
        ++towupperPairs;
        if (std::strcmp(folds(utf8(c), utf8(upper)), "same file") == 0)
            ++volumeAgrees;
        else
            std::printf("fold-scan: U+%04X %s does not fold with towupper U+%04X %s\n", unsigned(c),
                        utf8(c).c_str(), unsigned(upper), utf8(upper).c_str());
    }
    std::printf("fold-scan: %u of %u towupper pairs in the BMP fold together\n", volumeAgrees, towupperPairs);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
        std::fprintf(stderr, "no C.UTF-8 locale\n");
        return 2;
    }
    if (const char* dir = std::getenv("MARV_VOLUME_DIR"); dir && ::chdir(dir) != 0) {
        std::perror(dir);
        return 2;
    }
    ::mkdir("probe", 0755);
    if (::chdir("probe") != 0) {
        std::perror("probe");
        return 2;
    }

    for (const auto& [from, to] : {std::pair<std::string, std::string>{"README", "readme"},
                                   {"f\xc3\x84", "f\xc3\xa4"}, {"f\xce\xa3", "f\xcf\x83"}}) {
        clear();
        touch(from);
        const marv::RenameResult result = marv::renameEntry(from, to);
        std::string stored;
        for (const std::string& entry : entries())
            stored += entry;
        std::printf("case-only %s -> %s: %s code=%d stored=%s\n", from.c_str(), to.c_str(),
                    errnoName(result.errnoValue), result.code, stored.c_str());
    }

    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '/')
            continue;
        const std::string inside = std::string("a") + char(byte) + "b";
        const std::string atEnd = std::string("ab") + char(byte);
        const std::string inMarv = throughRenameEntry(inside);
        const std::string endMarv = throughRenameEntry(atEnd);
        if (inMarv.rfind("ok", 0) != 0 || endMarv.find("stored=" + shown(atEnd)) == std::string::npos)
            std::printf("byte 0x%02x: inside %s (rename(2) %s); at the end %s (rename(2) %s)\n", byte, inMarv.c_str(),
                        throughPlainRename(inside).c_str(), endMarv.c_str(), throughPlainRename(atEnd).c_str());
    }
    for (const std::string name : {"caf\xe9", "\xc3", "\xef\xbf\xbf", "q.", "q..",
                                   "q ", "q. .", " q", ".q", "CON", "nul.txt", "aux", "com1", "q\xc2\xa0"})
        std::printf("name %-14s %s (rename(2) %s)\n", shown(name).c_str(), throughRenameEntry(name).c_str(),
                    throughPlainRename(name).c_str());

    longest("1-byte", "a");
    longest("2-byte", "\xc3\xa9");
    longest("3-byte", "\xe6\x97\xa5");
    longest("4-byte", "\xf0\x9f\x98\x80");

    const char* const pairs[][2] = {
        {"a", "A"}, {"\xc3\xa4", "\xc3\x84"}, {"\xcf\x83", "\xce\xa3"}, {"\xcf\x82", "\xce\xa3"},
        {"\xc3\x9f", "\xe1\xba\x9e"}, {"\xc3\x9f", "SS"}, {"\xc4\xb1", "I"}, {"i", "\xc4\xb0"},
        {"\xd0\xb4", "\xd0\x94"}, {"\xef\xbd\x81", "\xef\xbc\xa1"}, {"\xf0\x90\x90\xa8", "\xf0\x90\x90\x80"},
        {"\xe2\x93\x90", "\xe2\x92\xb6"}, {"\xc7\x86", "\xc7\x85"}, {"\xc7\x85", "\xc7\x84"},
        {"\xc3\xbf", "\xc5\xb8"}, {"\xe1\xbe\xb3", "\xe1\xbe\xbc"}, {"\xc3\xa9", "e\xcc\x81"},
    };
    for (const auto& pair : pairs)
        std::printf("fold %s / %s: %s\n", pair[0], pair[1], folds(pair[0], pair[1]));

    const std::string option = argc > 1 ? argv[1] : "";
    if (option == "--fold-scan")
        foldScan();
    // Last, since a driver may not survive them (exfat-fuse does not).
    if (option == "--beyond-unicode")
        for (const std::string name : {"\xc0\xaf", "\xf4\x90\x80\x80", "\xed\xa0\x80"})
            std::printf("name %-14s %s\n", shown(name).c_str(), throughRenameEntry(name).c_str());
    clear();
    return 0;
}
