#include "batch/FailureReason.h"

#include "batch/BatchUndo.h"
#include "core/NameDisplay.h"
#include "volumes/VolumeRules.h"
#include "volumes/Volumes.h"

#include <unicode/utf8.h>

#include <cerrno>
#include <cstdint>

namespace marv {
namespace {

std::string quoted(std::string_view name)
{
    return "'" + escapeForDisplay(name) + "'";
}

// What the volume's rules refuse in a name, in the order refusalOf() tries
// them. Everything this file knows of the table of volume rules is read here.
enum class Refusal { None, NotUtf8, TooLong, RefusedByte };

struct VolumeAnswer {
    Refusal refusal = Refusal::None;
    int errnoValue = 0;          // what the rename operation answers for it
    std::size_t refusedAt = 0;   // RefusedByte: where the first refused byte is
    std::size_t longest = 0;     // TooLong: the volume's limit ...
    bool inUtf16Units = false;   // ... and its unit
};

bool isWellFormedUtf8(std::string_view name)
{
    for (std::int32_t at = 0; at < std::int32_t(name.size());) {
        UChar32 c = 0;
        U8_NEXT(name.data(), at, std::int32_t(name.size()), c);
        if (c < 0)
            return false;
    }
    return true;
}

std::size_t lengthIn(bool utf16Units, std::string_view name)
{
    if (!utf16Units)
        return name.size();
    std::size_t units = 0;
    for (std::int32_t at = 0; at < std::int32_t(name.size());) {
        UChar32 c = 0;
        U8_NEXT(name.data(), at, std::int32_t(name.size()), c);
        units += c > 0xffff ? 2 : 1;
    }
    return units;
}

VolumeAnswer askVolume(const VolumeRules& rules, std::string_view name)
{
    VolumeAnswer answer;
    answer.errnoValue = refusalOf(rules, name);
    if (answer.errnoValue == 0)
        return answer;
    answer.longest = rules.longestName;
    answer.inUtf16Units = rules.lengthUnit == LengthUnit::Utf16Units;
    if (rules.utf8 != Utf8Rule::AnyBytes && !isWellFormedUtf8(name)) {
        answer.refusal = Refusal::NotUtf8;
    } else if (lengthIn(answer.inUtf16Units, name) > answer.longest) {
        answer.refusal = Refusal::TooLong;
    } else {
        answer.refusal = Refusal::RefusedByte;
        while (answer.refusedAt < name.size()
               && !rules.refusedBytes.test(static_cast<unsigned char>(name[answer.refusedAt])))
            ++answer.refusedAt;
        if (answer.refusedAt == name.size())
            answer.refusal = Refusal::None; // a rule this file does not know yet: say nothing wrong
    }
    return answer;
}

// The character a refused byte belongs to, whole where it is UTF-8.
std::string_view characterAt(std::string_view name, std::size_t at)
{
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80)
        return name.substr(at, 1);
    std::size_t start = at;
    while (start > 0 && at - start < 3 && (static_cast<unsigned char>(name[start]) & 0xc0) == 0x80)
        --start;
    std::int32_t next = std::int32_t(start);
    UChar32 c = 0;
    U8_NEXT(name.data(), next, std::int32_t(name.size()), c);
    if (c >= 0 && std::size_t(next) > at)
        return name.substr(start, std::size_t(next) - start);
    return name.substr(at, 1);
}

std::string volumeReason(const VolumeAnswer& answer, std::string_view name)
{
    switch (answer.refusal) {
    case Refusal::NotUtf8:
        return "This volume takes only names written in UTF-8, and the new name is not.";
    case Refusal::TooLong:
        return "The name is longer than this volume takes (" + std::to_string(answer.longest)
               + (answer.inUtf16Units ? " UTF-16 units)." : " bytes).");
    case Refusal::RefusedByte:
        return "This volume does not accept " + quoted(characterAt(name, answer.refusedAt)) + " in names.";
    case Refusal::None:
        break;
    }
    return {};
}

// A name that no volume can take; the rename refuses it before any system call.
std::string notANameReason(std::string_view newName)
{
    if (newName.empty())
        return "The new name is empty.";
    if (newName == "." || newName == "..")
        return "'" + std::string(newName) + "' names a folder, not a file.";
    if (newName.find('/') != std::string_view::npos)
        return "A name may not hold '/': it would name a file in another folder.";
    if (newName.find('\0') != std::string_view::npos)
        return "A name may not hold a NUL byte.";
    return {};
}

std::string systemReason(std::string_view listedName, std::string_view newName, int errnoValue)
{
    switch (errnoValue) {
    case EEXIST:
    case ENOTEMPTY:
        return "A file named " + quoted(newName) + " is already in this folder.";
    case ENOENT:
        return "There is no file named " + quoted(listedName) + " in this folder any more.";
    case EACCES:
        return "You may not change names in this folder.";
    case EPERM:
        return "The system does not let this file be renamed (it is protected, or it belongs to someone "
               "else in a shared folder).";
    case EROFS:
        return "This volume is read-only.";
    case ENOSPC:
        return "This volume is full.";
    case EDQUOT:
        return "Your share of this volume is used up.";
    case EBUSY:
        return "The file or the new name is in use by the system (a mount point).";
    case EXDEV:
        return "The new name would move the file to another volume.";
    case ENAMETOOLONG:
        return "The name is longer than this volume takes.";
    case EILSEQ:
    case EINVAL:
        return "This volume does not accept the new name.";
    case EISDIR:
    case ENOTDIR:
        return "A folder and a file cannot take each other's names.";
    case EIO:
        return "The volume could not be read or written.";
    case ENOTCONN:
    case ESTALE:
        return "The volume is no longer connected.";
    default:
        return {};
    }
}

} // namespace

std::string failureReason(const VolumeRules& rules, std::string_view listedName, std::string_view newName,
                          int errnoValue)
{
    if (std::string reason = notANameReason(newName); !reason.empty())
        return reason;
    if (errnoValue == EEXIST || errnoValue == ENOTEMPTY)
        return systemReason(listedName, newName, errnoValue);
    // The volume's own refusal, where it is the one the rename met.
    const VolumeAnswer answer = askVolume(rules, newName);
    if (answer.refusal != Refusal::None && (errnoValue == 0 || errnoValue == answer.errnoValue))
        return volumeReason(answer, newName);
    return systemReason(listedName, newName, errnoValue);
}

std::string failureReason(const std::string& directory, std::string_view listedName, std::string_view newName,
                          int errnoValue)
{
    return failureReason(volumeRulesFor(readMountEntries(), directory, systemVolumeProbe()), listedName, newName,
                         errnoValue);
}

std::string undoFailureReason(const std::string& directory, const UndoFailure& failure)
{
    switch (failure.why) {
    case UndoStop::OldNameTaken:
        return "A file named " + quoted(failure.toName) + " is already in this folder: putting the name back "
               "would replace it.";
    case UndoStop::FileReplaced:
        return "The file named " + quoted(failure.fromName) + " is not the one the rename gave that name.";
    case UndoStop::FileGone:
        return "The renamed file is no longer in this folder as " + quoted(failure.fromName) + ".";
    case UndoStop::OtherDirectory:
        return "This is not the folder the renames were made in.";
    case UndoStop::RenameFailed:
        break;
    }
    return failureReason(directory, failure.fromName, failure.toName, failure.result.errnoValue);
}

} // namespace marv
