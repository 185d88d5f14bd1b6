// The reasons a failed rename is given in plain words, from the same table
// of volume rules the batch model predicts with: a taken name, a byte or a
// length the volume refuses, a name that is no name, and the system's
// answers the user can act on.
#include "batch/FailureReason.h"

#include "volumes/VolumeRules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace marv {
namespace {

// The kind is matched at its start only: rfind from position 0 can't move on, so "fusefat" won't
// find a row that merely holds it further in. The first matching row wins, and a prefix without a
// row throws, which fails the test rather than checking it against the wrong rules.
const VolumeRules& row(const std::string& kind)
{
    for (const VolumeRules& rules : allVolumeRules())
        if (std::string(rules.kind).rfind(kind, 0) == 0)
            return rules;
    throw std::invalid_argument("no row " + kind);
}

// Repeats a whole byte sequence, which std::string(count, char) can't: U+1F642 takes four bytes in
// UTF-8, so 128 of them are 512 bytes but 256 UTF-16 units.
std::string repeated(const std::string& part, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

struct Reason {
    const char* what;
    const char* volume; // the start of a row's kind
    std::string listedName;
    std::string newName;
    // 0 means that no answer of the system is known, so the reason must come from the names and
    // the volume's rules alone.
    int errnoValue;
    std::string reason;
};

// Must stay in the namespace of Reason, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Reason& c, std::ostream* out)
{
    *out << c.what;
}

class FailureReasonOf : public testing::TestWithParam<Reason> { };

TEST_P(FailureReasonOf, SaysItInPlainWords)
{
    const Reason& c = GetParam();
    // The whole sentence is compared, so any change of wording, quoting or escaping has to be made
    // in the cases below too.
    EXPECT_EQ(english(failureReason(row(c.volume), c.listedName, c.newName, c.errnoValue)), c.reason);
}

// EEXIST outranks the volume's rules: 'a:b' is told as taken though exfat-fuse refuses ':'. ENOENT
// is read as a vanished file only where the new name is acceptable; with 'a:b.txt' the same code
// is blamed on the ':' in the next group.
INSTANTIATE_TEST_SUITE_P(TakenAndGone, FailureReasonOf, testing::Values(
    Reason{"taken", "POSIX (", "IMG_0001.JPG", "IMG_0002.JPG", EEXIST,
           "A file named 'IMG_0002.JPG' is already in this folder."},
    Reason{"taken, the name escaped as the list shows it", "POSIX (", "a", "new\nline\u200d", EEXIST,
           "A file named 'new\\nline\\u200d' is already in this folder."},
    Reason{"taken on a volume that would also refuse it", "exfat-fuse", "a", "a:b", EEXIST,
           "A file named 'a:b' is already in this folder."},
    Reason{"listed twice: gone by the second rename", "POSIX (", "a.txt", "b.txt", ENOENT,
           "There is no file named 'a.txt' in this folder any more."},
    Reason{"gone, on a volume that answers ENOENT for refused bytes too", "exfat-fuse", "a.txt", "b.txt", ENOENT,
           "There is no file named 'a.txt' in this folder any more."}));

// The code alone doesn't settle the reason: fusefat gives EPERM for a refused byte and for an
// overlong name, so the new name itself has to be examined. Length is counted in the volume's own
// unit: 128 characters past the BMP make 256 units, one above 255. A refused character is quoted
// whole, both bytes of \xc3\xa9, not just the first.
INSTANTIATE_TEST_SUITE_P(RefusedByTheVolume, FailureReasonOf, testing::Values(
    Reason{"':' on exfat-fuse, which answers ENOENT", "exfat-fuse", "a.txt", "a:b.txt", ENOENT,
           "This volume does not accept ':' in names."},
    Reason{"'?' on the kernel's vfat", "vfat", "a", "why?", EINVAL, "This volume does not accept '?' in names."},
    Reason{"a control byte, escaped", "exfat-fuse", "a", "a\x01z", ENOENT,
           "This volume does not accept '\\x01' in names."},
    Reason{"a letter beyond ASCII on fusefat, whole", "fusefat", "cafe", "caf\xc3\xa9", EPERM,
           "This volume does not accept '\xc3\xa9' in names."},
    Reason{"the first refused byte is told", "fusefat", "a", "a*b:c", EPERM,
           "This volume does not accept '*' in names."},
    Reason{"256 bytes on ext4", "POSIX (", "a", std::string(256, 'x'), ENAMETOOLONG,
           "The name is longer than this volume takes (255 bytes)."},
    Reason{"256 UTF-16 units on exFAT", "exfat-fuse", "a", std::string(256, 'x'), ENAMETOOLONG,
           "The name is longer than this volume takes (255 UTF-16 units)."},
    Reason{"128 characters past the BMP count two units each", "exfat-fuse", "a", repeated("\U0001F642", 128),
           ENAMETOOLONG, "The name is longer than this volume takes (255 UTF-16 units)."},
    Reason{"256 bytes on fusefat, which answers EPERM", "fusefat", "a", std::string(256, 'x'), EPERM,
           "The name is longer than this volume takes (255 bytes)."},
    Reason{"not UTF-8 on exFAT", "exfat-fuse", "a", "caf\xe9", EILSEQ,
           "This volume takes only names written in UTF-8, and the new name is not."},
    Reason{"the refusal told even where the system's answer is not known", "exfat-fuse", "a", "a|b", 0,
           "This volume does not accept '|' in names."}));

// Here the volume's rules don't explain the failure. 127 characters make 254 units, within 255, so
// the length message names no limit. 'a:b' on exfat-fuse failed with EROFS, not with the ENOENT
// its refusal gives, so the ':' goes unmentioned. A code without a text gives an empty string,
// which callers must expect.
INSTANTIATE_TEST_SUITE_P(FitsTheVolume, FailureReasonOf, testing::Values(
    Reason{"127 characters past the BMP fit exFAT: a long name elsewhere", "exfat-fuse", "a",
           repeated("\U0001F642", 127), ENAMETOOLONG, "The name is longer than this volume takes."},
    Reason{"':' is taken on ext4: the system's answer tells", "POSIX (", "a", "a:b", EACCES,
           "You may not change names in this folder."},
    Reason{"a refusal the rename did not meet is not told", "exfat-fuse", "a", "a:b", EROFS,
           "This volume is read-only."},
    Reason{"full", "POSIX (", "a", "b", ENOSPC, "This volume is full."},
    Reason{"a mount point", "POSIX (", "a", "b", EBUSY,
           "The file or the new name is in use by the system (a mount point)."},
    Reason{"an answer without words of ours", "POSIX (", "a", "b", E2BIG, ""}));

// These names are wrong on any volume, so the reason is found with errno 0.
INSTANTIATE_TEST_SUITE_P(NoName, FailureReasonOf, testing::Values(
    Reason{"empty", "POSIX (", "abc", "", 0, "The new name is empty."},
    Reason{"a folder's name", "POSIX (", "abc", "..", 0, "'..' names a folder, not a file."},
    Reason{"a slash", "exfat-fuse", "abc", "a/b", 0,
           "A name may not hold '/': it would name a file in another folder."}));

} // namespace
} // namespace marv
