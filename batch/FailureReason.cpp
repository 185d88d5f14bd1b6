/*
 * Turns a failed rename into one sentence for the user, trying explanations from the most specific
 * to the most general: a name that is no file name at all, a new name already taken, a rule of the
 * volume, and last the errno alone. askVolume() finds which rule refuses the name and
 * volumeReason() words it, while systemReason() words the errno. A stopped undo has sentences for
 * its own kinds of stop and otherwise takes the same path with the pair's names reversed. An empty
 * phrase means that a step has nothing to say, and the next one is tried, if there is one.
 */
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

// A name as a phrase names it: escaped as every shown name is.
std::string shown(std::string_view name)
{
    return escapeForDisplay(name);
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

// U8_NEXT moves `at` past one sequence and sets `c` negative when that sequence is ill-formed,
// which ends the check. An empty name counts as well-formed. Offsets are 32-bit signed, as the ICU
// macro is used here, so the name must be shorter than 2 GiB.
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

// Bytes and UTF-16 units differ for anything beyond ASCII: "é" is 2 bytes but 1 unit, and a
// character above U+FFFF is 4 bytes but 2 units, a surrogate pair. An ill-formed sequence leaves
// `c` negative and so counts as one unit.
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

// refusalOf() yields only an errno, so the rule behind it is worked out again here. The tests must
// keep the order of Refusal: a name both ill-formed and too long is reported as NotUtf8 on a
// volume that demands UTF-8.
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
        // Neither encoding nor length explains the refusal, so the first refused byte is looked
        // for: with ':' refused, "a:b.txt" gives refusedAt 1. The cast to unsigned char keeps
        // bytes from 0x80 up from becoming negative indexes.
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
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, at most three since a UTF-8
    // character has at most four bytes. For "é" (C3 A9) with `at` on A9, start becomes 0 and both
    // bytes are returned.
    std::size_t start = at;
    while (start > 0 && at - start < 3 && (static_cast<unsigned char>(name[start]) & 0xc0) == 0x80)
        --start;
    std::int32_t next = std::int32_t(start);
    UChar32 c = 0;
    U8_NEXT(name.data(), next, std::int32_t(name.size()), c);
    // The decoded character must really cover `at`. In 'a' followed by a stray 0x80, the walk back
    // lands on 'a', which ends before the stray byte, so that byte is returned alone.
    if (c >= 0 && std::size_t(next) > at)
        return name.substr(start, std::size_t(next) - start);
    return name.substr(at, 1);
}

Phrase volumeReason(const VolumeAnswer& answer, std::string_view name)
{
    switch (answer.refusal) {
    case Refusal::NotUtf8:
        return {MARV_PHRASE("This volume takes only names written in UTF-8, and the new name is not."), {}};
    case Refusal::TooLong:
        if (answer.inUtf16Units)
            return {MARV_PHRASE("The name is longer than this volume takes (%1 UTF-16 units)."),
                    {std::to_string(answer.longest)}};
        return {MARV_PHRASE("The name is longer than this volume takes (%1 bytes)."), {std::to_string(answer.longest)}};
    case Refusal::RefusedByte:
        return {MARV_PHRASE("This volume does not accept '%1' in names."), {shown(characterAt(name, answer.refusedAt))}};
    case Refusal::None:
        break;
    }
    return {};
}

// A name that no volume can take; the rename refuses it before any system call.
Phrase notANameReason(std::string_view newName)
{
    if (newName.empty())
        return {MARV_PHRASE("The new name is empty."), {}};
    if (newName == "." || newName == "..")
        return {MARV_PHRASE("'%1' names a folder, not a file."), {std::string(newName)}};
    if (newName.find('/') != std::string_view::npos)
        return {MARV_PHRASE("A name may not hold '/': it would name a file in another folder."), {}};
    if (newName.find('\0') != std::string_view::npos)
        return {MARV_PHRASE("A name may not hold a NUL byte."), {}};
    return {};
}

// ENOENT is blamed on the listed name, which holds only because failureReason() has first ruled
// out a volume that answers ENOENT for a name it refuses.
Phrase systemReason(std::string_view listedName, std::string_view newName, int errnoValue)
{
    switch (errnoValue) {
    case EEXIST:
    case ENOTEMPTY:
        return {MARV_PHRASE("A file named '%1' is already in this folder."), {shown(newName)}};
    case ENOENT:
        return {MARV_PHRASE("There is no file named '%1' in this folder any more."), {shown(listedName)}};
    case EACCES:
        return {MARV_PHRASE("You may not change names in this folder."), {}};
    case EPERM:
        return {MARV_PHRASE("The system does not let this file be renamed (it is protected, or it belongs to "
                            "someone else in a shared folder)."),
                {}};
    case EROFS:
        return {MARV_PHRASE("This volume is read-only."), {}};
    case ENOSPC:
        return {MARV_PHRASE("This volume is full."), {}};
    case EDQUOT:
        return {MARV_PHRASE("Your share of this volume is used up."), {}};
    case EBUSY:
        return {MARV_PHRASE("The file or the new name is in use by the system (a mount point)."), {}};
    case EXDEV:
        return {MARV_PHRASE("The new name would move the file to another volume."), {}};
    case ENAMETOOLONG:
        return {MARV_PHRASE("The name is longer than this volume takes."), {}};
    case EILSEQ:
    case EINVAL:
        return {MARV_PHRASE("This volume does not accept the new name."), {}};
    case EISDIR:
    case ENOTDIR:
        return {MARV_PHRASE("A folder and a file cannot take each other's names."), {}};
    case EIO:
        return {MARV_PHRASE("The volume could not be read or written."), {}};
    case ENOTCONN:
    case ESTALE:
        return {MARV_PHRASE("The volume is no longer connected."), {}};
    default:
        return {};
    }
}

} // namespace

Phrase failureReason(const VolumeRules& rules, std::string_view listedName, std::string_view newName,
                     int errnoValue)
{
    if (Phrase reason = notANameReason(newName); !reason.empty())
        return reason;
    // A taken name is settled before the volume is asked, so that a rule which happens to share
    // the errno cannot hide it.
    if (errnoValue == EEXIST || errnoValue == ENOTEMPTY)
        return systemReason(listedName, newName, errnoValue);
    // The volume's own refusal, where it is the one the rename met.
    const VolumeAnswer answer = askVolume(rules, newName);
    // The rule is named only if it accounts for the errno met. If the rules answer ENOENT for
    // "a:b.txt", then ENOENT blames the ':', but EACCES still reports the folder's permissions.
    // With errno 0 there is nothing to contradict the rule, so it is taken as the reason.
    if (answer.refusal != Refusal::None && (errnoValue == 0 || errnoValue == answer.errnoValue))
        return volumeReason(answer, newName);
    return systemReason(listedName, newName, errnoValue);
}

// Reads the mount entries anew on each call; a caller that already holds the rules can use the
// other overload.
Phrase failureReason(const std::string& directory, std::string_view listedName, std::string_view newName,
                     int errnoValue)
{
    return failureReason(volumeRulesFor(readMountEntries(), directory, systemVolumeProbe()), listedName, newName,
                         errnoValue);
}

// `directory` matters only for RenameFailed, where the volume's rules are needed; the other stops
// are worded from the names alone.
Phrase undoFailureReason(const std::string& directory, const UndoFailure& failure)
{
    switch (failure.why) {
    case UndoStop::OldNameTaken:
        return {MARV_PHRASE("A file named '%1' is already in this folder: putting the name back would replace it."),
                {shown(failure.toName)}};
    case UndoStop::FileReplaced:
        return {MARV_PHRASE("The file named '%1' is not the one the rename gave that name."), {shown(failure.fromName)}};
    case UndoStop::FileGone:
        return {MARV_PHRASE("The renamed file is no longer in this folder as '%1'."), {shown(failure.fromName)}};
    case UndoStop::OtherDirectory:
        return {MARV_PHRASE("This is not the folder the renames were made in."), {}};
    case UndoStop::RenameFailed:
        break;
    }
    // The undo renames from the batch's new name back to the listed one, so fromName takes the
    // place of the listed name. After a batch made a.txt into b.txt, an undo failing with ENOENT
    // reports that 'b.txt' is missing.
    return failureReason(directory, failure.fromName, failure.toName, failure.result.errnoValue);
}

} // namespace marv
