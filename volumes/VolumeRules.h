// The naming rules of the volume that holds a directory: which bytes a name
// may not hold and what a rename then answers, how long a name may be and in
// which unit, which letters fold together, and what becomes of trailing
// dots. One table, measured per volume kind (VolumeRules.cpp), so that the
// dry run predicts what the rename operation will meet.
//
//   const VolumeRules& rules = volumeRulesFor(readMountEntries(), "/media/stick", systemVolumeProbe());
//   if (const int error = refusalOf(rules, "a:b")) ...      // ENOENT on exfat-fuse, EPERM on fusefat
//   foldedKey(rules, "F\xc3\x84") == foldedKey(rules, "f\xc3\xa4")   // true on exFAT
#pragma once

#include "volumes/Volumes.h"

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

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

enum class TrailingDots { Kept, Dropped };

struct VolumeRules {
    const char* kind;             // "exfat-fuse"
    std::bitset<256> refusedBytes; // bytes no name may hold ('/' and NUL never reach the volume)
    int refusedByteError;          // what the rename operation answers for them
    Utf8Rule utf8;
    int malformedUtf8Error;
    // Names longer than this many bytes fail with ENAMETOOLONG when the kernel
    // looks them up, before the volume sees them (and before "exists"); 0: no such limit.
    std::size_t lookupLimit;
    std::size_t longestName;       // in `lengthUnit`
    LengthUnit lengthUnit;
    int tooLongError;
    CaseFolding folding;
    TrailingDots trailingDots;     // trailing spaces are kept everywhere we know
    const char* measured;          // how the row was found
};

// The rules of one mount: its kind from the file-system type (and for a
// "fuseblk" mount, the file system on its device). Unknown kinds get the
// rules of a POSIX volume, with the case rule that caseRuleOf() tells.
[[nodiscard]] const VolumeRules& volumeRulesOf(const MountEntry& entry, const VolumeProbe& probe);

// The rules of the mount that holds `path` (absolute).
[[nodiscard]] const VolumeRules& volumeRulesFor(const std::vector<MountEntry>& mounts, const std::string& path,
                                                const VolumeProbe& probe);

// Every row of the table, for tests and reports.
[[nodiscard]] const std::vector<VolumeRules>& allVolumeRules();

// 0 when the volume takes `name` (a bare name), else the errno value the
// rename operation answers for it.
[[nodiscard]] int refusalOf(const VolumeRules& rules, std::string_view name);

// Equal for two names exactly when the volume takes them for one entry.
[[nodiscard]] std::string foldedKey(const VolumeRules& rules, std::string_view name);

// The name as the volume stores it when asked for `name`.
[[nodiscard]] std::string storedForm(const VolumeRules& rules, std::string_view name);

} // namespace marv
