// What each kind of volume does with names, in one table (VolumeRules.cpp):
// which bytes a name may not hold and what a rename then answers, how long a
// name may be and in which unit, which letters fold together and so whether
// case counts, what becomes of trailing dots, whether a file keeps its inode
// number, and which way the rename operation ends up renaming there. Every
// question about a volume asks this table: the lists' "same entry" test, the
// dry run's model, the undo, the error box.
//
//   const VolumeRules& rules = volumeRulesFor("/media/stick");      // the mount table, the system probe
//   if (const int error = refusalOf(rules, "a:b")) ...              // ENOENT on exfat-fuse, EPERM on fusefat
//   sameEntry(rules, "F\xc3\x84", "f\xc3\xa4")                      // true on exFAT
//   rules.longestName, rules.lengthUnit                             // 255, UTF-16 units on exFAT
#pragma once

#include "volumes/Volumes.h"

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

// Whether names that differ only in letter case are one entry.
enum class CaseRule { Sensitive, Insensitive };

enum class CaseFolding {
    None,       // every spelling is a name of its own
    AsciiOnly,  // A-Z fold onto a-z, every other byte counts
    UnicodeBmp, // exFAT's up-case table: simple upper case of code points below U+10000
};

enum class LengthUnit { Bytes, Utf16Units };

enum class Utf8Rule {
    AnyBytes,          // names are bytes; UTF-8 or not
    Strict,            // well-formed UTF-8 only: no overlong forms, surrogates or code points past U+10FFFF
    SurrogatesAllowed, // as Strict, but an encoded surrogate (ED A0 80..ED BF BF) is taken
};

// How a too long name that is also no UTF-8 fails.
enum class DecodeOrder {
    // The whole name is checked first: malformed UTF-8 anywhere is that error.
    WholeNameFirst,
    // Decoded left to right into room for longestName + 1 units: the first of
    // an undecodable byte or a unit past that room decides.
    LeftToRight,
};

enum class TrailingDots { Kept, Dropped };

// Where the longest name comes from: the row, or the volume itself
// (pathconf _PC_NAME_MAX of the directory, for kinds the table does not know).
enum class LimitSource { TheRow, TheVolume };

// Whether the undo may tell a file by its inode number.
enum class InodeStability { Stable, Unstable };

// The way the rename operation (core/RenameOperation.h) ends up renaming on
// the volume: each way is tried only where the one before is refused.
enum class RenameWay {
    NoReplaceFlag,  // renameat2(RENAME_NOREPLACE) is taken
    LinkThenUnlink, // the flag is refused (EINVAL), links are taken
    Placeholder,    // links are refused too (EPERM): an empty file takes the name first
};

// Whether a file's own flags can refuse its rename there: the immutable and
// append-only attributes (chattr +i, +a), which refuse even root's rename of
// the file, and on a folder every rename inside it.
enum class FileFlags {
    MayRefuse, // the volume keeps them: each file the batch moves is asked about
    None,      // it keeps none (a FUSE file has no flags in the kernel): no file is asked about
};

// One row: one kind of volume. Rows are written with designated initializers.
struct VolumeRules {
    const char* kind = "";          // "exfat-fuse"
    // The mount types the row answers ("ext4", "fuse.sshfs"); "fuseblk:exfat"
    // for a FUSE mount of a block device that holds that file system.
    std::vector<std::string_view> mountTypes {};
    // A super-block option that must be present (or absent) for the row to apply.
    std::string_view withOption {};
    std::string_view withoutOption {};

    std::bitset<256> refusedBytes {}; // bytes no name may hold ('/' and NUL never reach the volume)
    int refusedByteError = 0;       // what the rename operation answers for them
    Utf8Rule utf8 = Utf8Rule::AnyBytes;
    int malformedUtf8Error = 0;
    DecodeOrder decodeOrder = DecodeOrder::WholeNameFirst;
    // Names longer than this many bytes fail with ENAMETOOLONG when the kernel
    // looks them up, before the volume sees them (and before "exists"); 0: no such limit.
    std::size_t lookupLimit = 0;
    std::size_t longestName = 255;  // in `lengthUnit`
    LengthUnit lengthUnit = LengthUnit::Bytes;
    int tooLongError = 0;
    LimitSource longestNameFrom = LimitSource::TheRow;
    CaseFolding folding = CaseFolding::None;
    CaseRule caseRule = CaseRule::Sensitive;
    TrailingDots trailingDots = TrailingDots::Kept; // trailing spaces are kept everywhere we know
    InodeStability inodes = InodeStability::Stable;
    RenameWay renameWay = RenameWay::NoReplaceFlag;
    // The safe side for a kind not measured: asking costs time, never the answer.
    FileFlags fileFlags = FileFlags::MayRefuse;
    const char* measured = "";      // how the row was found
};

// The rules of one mount: its row by the file-system type (and for a
// "fuseblk" mount, the file system on its device) and its options. Unknown
// kinds get the rules of a POSIX volume: case-sensitive, the safe side (an
// insensitive compare on a sensitive volume would skip a real change of
// directory).
[[nodiscard]] const VolumeRules& volumeRulesOf(const MountEntry& entry, const VolumeProbe& probe);

// The rules of the mount that holds `path` (absolute; the last of stacked mounts).
[[nodiscard]] const VolumeRules& volumeRulesFor(const std::vector<MountEntry>& mounts, const std::string& path,
                                                const VolumeProbe& probe);

// The same from this process's mount table and the system probe; a relative
// path is taken from the current directory. Reads the mount table, never statfs.
[[nodiscard]] const VolumeRules& volumeRulesFor(const std::string& path);

// The case rule of a mount, of the mount that holds `path` (absolute), and
// of the volume holding `path` in this process's mount table: the row's.
[[nodiscard]] CaseRule caseRuleOf(const MountEntry& entry, const VolumeProbe& probe);
[[nodiscard]] CaseRule caseRuleFor(const std::vector<MountEntry>& mounts, const std::string& path,
                                   const VolumeProbe& probe);
[[nodiscard]] CaseRule caseRuleFor(const std::string& path);

// Every row of the table, for tests and reports.
[[nodiscard]] const std::vector<VolumeRules>& allVolumeRules();

// 0 when the volume takes `name` (a bare name), else the errno value the
// rename operation answers for it.
[[nodiscard]] int refusalOf(const VolumeRules& rules, std::string_view name);

// The first byte of `name` the volume refuses, if any.
[[nodiscard]] std::optional<unsigned char> firstRefusedByte(const VolumeRules& rules, std::string_view name);

// The length of `name` in the row's unit (an undecodable byte counts one).
[[nodiscard]] std::size_t nameLength(const VolumeRules& rules, std::string_view name);

// Equal for two names exactly when the volume takes them for one entry.
[[nodiscard]] std::string foldedKey(const VolumeRules& rules, std::string_view name);

// Whether the volume takes the two names for one entry.
[[nodiscard]] bool sameEntry(const VolumeRules& rules, std::string_view left, std::string_view right);

// The name as the volume stores it when asked for `name`.
[[nodiscard]] std::string storedForm(const VolumeRules& rules, std::string_view name);

// Whether two absolute paths name one directory: byte for byte, or on one
// volume whose rules take every component below its mount point for the
// same entry (the mount point itself lies on the volume above and is
// compared exactly). Reads the mount table, never the volume.
[[nodiscard]] bool sameDirectory(const std::vector<MountEntry>& mounts, const VolumeProbe& probe,
                                 const std::string& left, const std::string& right);
[[nodiscard]] bool sameDirectory(const std::string& left, const std::string& right);

} // namespace marv
