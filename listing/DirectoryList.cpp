// The directory list: its rows and moving between directories while keeping
// the process's current directory where the rest of the program expects it.
#include "listing/DirectoryList.h"

#include "sys/CurrentDirectory.h"
#include "listing/DirectoryPass.h"
#include "volumes/VolumeRules.h"
#include "core/Exception.h"
#include "core/FileDescriptor.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marv {

namespace {

// Whether the user's locale reads text as UTF-8 (as every Debian locale
// does; the "C" locale does not).
bool localeIsUtf8()
{
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// A name as wide characters in the user's locale; a byte that does not
// decode stands for itself (as if Latin-1), so every name gets a key.
std::wstring decodeLeniently(const std::string& name)
{
    std::wstring wide;
    wide.reserve(name.size());
    const bool utf8 = localeIsUtf8();
    for (std::size_t pos = 0; pos < name.size();) {
        const Utf8Sequence decoded
            = utf8 ? decodeUtf8At(name, pos) : Utf8Sequence{static_cast<unsigned char>(name[pos]), 1};
        if (decoded.length == 0 || (!utf8 && decoded.codePoint >= 0x80)) {
            wide += wchar_t(static_cast<unsigned char>(name[pos]));
            ++pos;
            continue;
        }
        wide += wchar_t(decoded.codePoint);
        pos += decoded.length;
    }
    return wide;
}

std::wstring lowered(std::wstring text)
{
    for (wchar_t& ch : text)
        ch = wchar_t(std::towlower(wint_t(ch)));
    return text;
}

// The locale's collation of the lower-cased name.
std::wstring collationKey(const std::string& name)
{
    const std::wstring folded = lowered(decodeLeniently(name));
    const std::size_t size = std::wcsxfrm(nullptr, folded.c_str(), 0);
    std::wstring key(size + 1, L'\0');
    std::wcsxfrm(key.data(), folded.c_str(), key.size());
    key.resize(size);
    return key;
}

// "/a//b/" -> "/a/b"; a relative path is taken below `base`.
std::string absoluteLexically(const std::string& path, const std::string& base)
{
    std::string joined = (!path.empty() && path[0] == '/') ? path : base + "/" + path;
    std::string out;
    for (char ch : joined) {
        if (ch == '/' && !out.empty() && out.back() == '/')
            continue;
        out += ch;
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Holds the process's current directory so it can be restored even when its
// path has gone away or changed meanwhile.
class SavedWorkingDirectory {
public:
    SavedWorkingDirectory() : m_fd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) { }

    void restore() const
    {
        // Best effort: a directory held open by descriptor can always be
        // entered again unless it was removed, and then there is no better place.
        if (m_fd.valid())
            [[maybe_unused]] const int ignored = ::fchdir(m_fd.get());
    }

private:
    FileDescriptor m_fd;
};

} // namespace

std::vector<std::string> sortSubdirectories(std::vector<std::string> names)
{
    struct Keyed {
        std::wstring key;
        std::string name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names) {
        std::wstring key = collationKey(name);
        keyed.push_back({ std::move(key), std::move(name) });
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int order = a.key.compare(b.key); order != 0)
            return order < 0;
        return a.name < b.name;
    });
    names.clear();
    for (Keyed& item : keyed) {
        if (names.empty() || names.back() != item.name)
            names.push_back(std::move(item.name));
    }
    return names;
}

// Path rows from "/" down to `directory`, then its subdirectories one level deeper.
static std::vector<DirRow> rowsFor(const std::string& directory, std::vector<std::string> subdirectories,
                                   int& currentRow)
{
    std::vector<DirRow> rows;
    rows.push_back({ "/", "/", DirRowKind::OpenFolder, 0 });
    std::size_t pos = 1;
    int depth = 0;
    while (pos < directory.size()) {
        std::size_t end = directory.find('/', pos);
        if (end == std::string::npos)
            end = directory.size();
        if (end > pos)
            rows.push_back({ directory.substr(pos, end - pos), directory.substr(0, end), DirRowKind::OpenFolder,
                             ++depth });
        pos = end + 1;
    }
    rows.back().kind = DirRowKind::CurrentFolder;
    currentRow = int(rows.size()) - 1;

    const std::string prefix = directory == "/" ? std::string("/") : directory + "/";
    for (std::string& name : sortSubdirectories(std::move(subdirectories))) {
        std::string path = prefix + name;
        rows.push_back({ std::move(name), std::move(path), DirRowKind::ClosedFolder, depth + 1 });
    }
    return rows;
}

DirectoryList::DirectoryList()
    : m_directory(currentDirectory())
{
    rebuild();
}

void DirectoryList::rebuild()
{
    DirectoryPass pass = readDirectoryPass(m_directory);
    m_rows = rowsFor(m_directory, std::move(pass.subdirectories), m_currentRow);
    pass.subdirectories.clear();
    m_pass = std::move(pass);
}

std::optional<DirectoryPass> DirectoryList::takePass()
{
    std::optional<DirectoryPass> pass = std::move(m_pass);
    m_pass.reset();
    return pass;
}

void DirectoryList::openRow(int row)
{
    if (row < 0 || row >= int(m_rows.size()) || row == m_currentRow)
        return;
    moveTo(m_rows[std::size_t(row)].path);
}

void DirectoryList::moveTo(const std::string& path)
{
    const std::string target = absoluteLexically(path, m_directory);
    if (target == m_directory)
        return;
    if (sameDirectory(target, m_directory))
        return;

    const SavedWorkingDirectory saved;
    (void)tryEnterDirectory(m_directory); // a relative target is taken from here; it may be gone
    if (const Result<void> entered = tryEnterDirectory(target); !entered) {
        saved.restore();
        raiseInOutErrorFromErrno(entered.error(), target);
    }
    std::string directory;
    std::vector<DirRow> rows;
    DirectoryPass pass;
    int currentRow = 0;
    try {
        directory = currentDirectory();
        if (directory == m_directory) {
            // A link back to where the list already is: no move after all.
            saved.restore();
            return;
        }
        pass = readDirectoryPass(directory);
        rows = rowsFor(directory, std::move(pass.subdirectories), currentRow);
        pass.subdirectories.clear();
    } catch (...) {
        saved.restore();
        throw;
    }
    if (rowsAboutToChange)
        rowsAboutToChange();
    m_directory = std::move(directory);
    m_rows = std::move(rows);
    m_currentRow = currentRow;
    m_pass = std::move(pass);
    if (changed)
        changed();
}

} // namespace marv
