// The table of volume rules and the lookups over it.
//
// Measured rows: tests/volumes/volume_rules_probe.cpp, run on an empty
// directory of each volume made by tests/core/case_volume.sh (Debian 12,
// kernel 6.x, root): every byte 0x01..0xFF inside a name and at its end,
// malformed UTF-8, names of 1-, 2-, 3- and 4-byte characters until the
// rename fails, letter pairs inside and outside A-Z (and --fold-scan: every
// BMP letter against towupper()), trailing dots and spaces, reserved DOS
// names; the way a rename goes (renameat2 RENAME_NOREPLACE onto a free name,
// link), a name too long and not UTF-8 at once, and a file's inode number
// before and after the kernel drops its caches were measured by hand the
// same way. The errno values are what the rename operation (renameEntry,
// with its fallbacks) reports, which is what a dry run must predict. Rows of
// the kernel's vfat, exfat, ntfs and ntfs3 drivers and of CIFS, which this
// kernel lacks, are written from the drivers' documentation
// (Documentation/filesystems/vfat.rst, ntfs.rst, ntfs3.rst, the exfat mount
// options) and sources, and are not measured.
#include "volumes/VolumeRules.h"

#include "core/NameRewrite.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cwctype>
#include <initializer_list>
#include <climits>
#include <locale.h>
#include <unistd.h>

namespace marv {
namespace {

// Both ends of a range are included. With {{0x01, 0x1f}} and the eight characters of
// kFatReservedCharacters the set holds 31 + 8 = 39 bytes. A byte named twice is simply set twice.
std::bitset<256> bytes(std::initializer_list<std::pair<int, int>> ranges, std::string_view singles = {})
{
    std::bitset<256> set;
    // The counter is an int so that a range may end at 0xff: a one-byte counter would wrap to 0
    // after 255 and the loop would never end.
    for (const auto& [first, last] : ranges)
        for (int byte = first; byte <= last; ++byte)
            set.set(std::size_t(byte));
    // Where char is signed, a byte above 0x7F would be negative and turn into a huge index, for
    // which bitset::set throws. Going through unsigned char keeps the index within 0..255.
    for (const char c : singles)
        set.set(static_cast<unsigned char>(c));
    return set;
}

// The characters names on FAT-family volumes may not hold, besides "/" and
// the controls.
constexpr std::string_view kFatReservedCharacters = "\"*:<>?\\|";

// The FUSE kernel module refuses longer names itself (FUSE_NAME_MAX).
constexpr std::size_t kFuseLookupLimit = 1024;

// The row of every kind the table does not know.
constexpr const char* kPosixKind = "POSIX (ext4, tmpfs, overlay...)";

// The rows. Each says how it was found: measured rows with
// tests/volumes/volume_rules_probe.cpp on a volume made by
// tests/core/case_volume.sh, and held to the real run by the command line's
// differential test on that kind; the others from the driver's
// documentation or source. Rows are looked up by mount type and options
// (rowMatches), never by their place in the table.
std::vector<VolumeRules> makeTable()
{
    // Shared by the exfat-fuse row and the kernel's vfat and exfat rows. The fusefat row builds
    // its own set, because that driver also refuses 0x7F and everything above it. Neither NUL nor
    // "/" is in the set, so a caller must not expect refusalOf to report them.
    const std::bitset<256> fatRefused = bytes({{0x01, 0x1f}}, kFatReservedCharacters);
    return {
        {
            .kind = kPosixKind,
            .mountTypes = {"ext4", "ext3", "ext2", "tmpfs", "ramfs", "overlay", "f2fs", "jfs", "reiserfs", "nilfs2",
                           "zfs", "bcachefs"},
            .lookupLimit = 255,
            .tooLongError = ENAMETOOLONG,
            .longestNameFrom = LimitSource::TheVolume,
            .measured = "measured on ext4 and tmpfs: every byte but '/' and NUL taken, malformed UTF-8 too; 255 "
                        "bytes, then ENAMETOOLONG; no two spellings meet; trailing dots and spaces kept; "
                        "RENAME_NOREPLACE taken; inode numbers kept across renames and remounts; chattr +i and +a "
                        "taken (tmpfs since Linux 6.0) and told by statx (attributes_mask 0x303874 on ext4, "
                        "0x203070 on tmpfs): either on a file refuses its rename with EPERM, even root's, and +a "
                        "on the folder refuses every rename in it. Also the row of "
                        "every kind the table does not know, with the longest name the volume reports "
                        "(pathconf _PC_NAME_MAX of the directory)",
        },
        {
            .kind = "xfs",
            .mountTypes = {"xfs"},
            .lookupLimit = 255,
            .tooLongError = ENAMETOOLONG,
            .measured = "measured on mkfs.xfs (xfsprogs 6.1.0), kernel 6.x: as ext4: every byte but '/' and NUL "
                        "taken, malformed UTF-8 too; 255 bytes, then ENAMETOOLONG; no two spellings meet; trailing "
                        "dots and spaces kept; RENAME_NOREPLACE taken; inode numbers kept across renames and "
                        "remounts. A volume made with -n version=ci would fold A-Z; the mount table does not tell, "
                        "and this kernel's mkfs.xfs no longer makes one",
        },
        {
            .kind = "btrfs",
            .mountTypes = {"btrfs"},
            .lookupLimit = 255,
            .tooLongError = ENAMETOOLONG,
            .measured = "measured on mkfs.btrfs (btrfs-progs 6.2), kernel 6.x: as ext4: every byte but '/' and "
                        "NUL taken, malformed UTF-8 too; 255 bytes, then ENAMETOOLONG; no two spellings meet; "
                        "trailing dots and spaces kept; RENAME_NOREPLACE taken; inode numbers kept across renames "
                        "and remounts",
        },
        {
            .kind = "sshfs",
            .mountTypes = {"fuse.sshfs"},
            .lookupLimit = kFuseLookupLimit,
            .tooLongError = EBADMSG,
            .inodes = InodeStability::Unstable,
            .renameWay = RenameWay::LinkThenUnlink,
            .fileFlags = FileFlags::None,
            .measured = "measured on sshfs 3.7.3 against openssh-server 9.2p1 exporting ext4 on 127.0.0.1: the "
                        "server's names (every byte but '/' and NUL, malformed UTF-8 too, 255 bytes); a longer name "
                        "gives EBADMSG (the server answers SSH_FX_BAD_MESSAGE for ENAMETOOLONG), past 1024 bytes "
                        "the kernel's FUSE lookup ENAMETOOLONG; no two spellings meet; trailing dots and spaces "
                        "kept; RENAME_NOREPLACE refused (EINVAL), links taken (hardlink@openssh.com); inode numbers "
                        "are the FUSE library's own: a file had 4, then 6 after the kernel dropped its caches; a FUSE file "
                        "has no flags in the kernel, and statx tells none of the server's",
        },
        {
            .kind = "CIFS (kernel)",
            .mountTypes = {"cifs", "smb3", "smbfs"},
            .withoutOption = "posix",
            .lookupLimit = 255,
            .tooLongError = ENAMETOOLONG,
            .folding = CaseFolding::AsciiOnly,
            .caseRule = CaseRule::Insensitive,
            .measured = "not measured (no cifs in this kernel): a Windows or Samba share compares names without "
                        "regard to case unless mounted with POSIX extensions (the posix option, which gets the "
                        "POSIX row); A-Z folded, the least such a server folds",
        },
        {
            .kind = "exfat-fuse",
            .mountTypes = {"fuseblk:exfat", "fuse.exfat", "fuse.exfat-fuse", "fuseblk.exfat"},
            .refusedBytes = fatRefused,
            .refusedByteError = ENOENT,
            .utf8 = Utf8Rule::Strict,
            .malformedUtf8Error = EILSEQ,
            .decodeOrder = DecodeOrder::LeftToRight,
            .lookupLimit = kFuseLookupLimit,
            .lengthUnit = LengthUnit::Utf16Units,
            .tooLongError = ENAMETOOLONG,
            .folding = CaseFolding::UnicodeBmp,
            .caseRule = CaseRule::Insensitive,
            .inodes = InodeStability::Unstable,
            .renameWay = RenameWay::Placeholder,
            .fileFlags = FileFlags::None,
            .measured = "measured on exfat-fuse 1.3.0 over mkfs.exfat (exfatprogs 1.2.0): controls and \" * : < > ? "
                        "\\ | give ENOENT, malformed UTF-8 EILSEQ; 255 UTF-16 units (a 4-byte character counts 2), "
                        "then ENAMETOOLONG; a name is decoded left to right into room for 256 units: an undecodable "
                        "byte met within them gives EILSEQ, a 257th unit ENAMETOOLONG (256 \"\xc3\xa9\" then 0xA9: "
                        "EILSEQ; 257: ENAMETOOLONG); letters fold by the volume's up-case table: towupper() below "
                        "U+10000 but for 299 letters it lacks (micro sign, dotless i, long s, title-case digraphs, "
                        "newer scripts); nothing past U+FFFF folds; trailing dots and spaces kept. An encoded "
                        "surrogate (ED A0 80) kills the driver (the mount answers ENOTCONN from then on); an "
                        "overlong form (C0 AF) is taken apart by it. RENAME_NOREPLACE refused (EINVAL), links "
                        "refused (EPERM); one file has another inode number per spelling (stat two, TWO, tWo: 2, 3, 4); "
                        "chattr +i and +a: Operation not supported, statx tells neither (attributes_mask 0x203000)",
        },
        {
            .kind = "fusefat",
            .mountTypes = {"fuse.fusefat", "fuse.vfat", "fuse.msdos", "fuse.fat", "fuseblk:vfat", "fuseblk:msdos",
                           "fuseblk:fat", "fuseblk.vfat", "fuseblk.msdos", "fuseblk.fat", "fuseblk.fusefat"},
            .refusedBytes = bytes({{0x01, 0x1f}, {0x7f, 0xff}}, kFatReservedCharacters),
            .refusedByteError = EPERM,
            .lookupLimit = kFuseLookupLimit,
            .tooLongError = EPERM,
            .folding = CaseFolding::AsciiOnly,
            .caseRule = CaseRule::Insensitive,
            .inodes = InodeStability::Unstable,
            .renameWay = RenameWay::Placeholder,
            .fileFlags = FileFlags::None,
            .measured = "measured on fusefat 0.1a over mkfs.vfat (dosfstools 4.2): controls, DEL, every byte above "
                        "0x7F (no name beyond ASCII) and \" * : < > ? \\ | give EPERM, as does a name past 255 "
                        "bytes; only A-Z fold; trailing dots and spaces kept (the kernel's vfat drops trailing "
                        "dots); RENAME_NOREPLACE refused (EINVAL), links refused (EPERM); inode numbers change "
                        "between lookups of one file; chattr +i: Operation not supported, statx tells no flag "
                        "(attributes_mask 0x203000)",
        },
        {
            .kind = "ntfs-3g",
            .mountTypes = {"fuseblk:ntfs", "fuseblk:ntfs3", "fuse.ntfs", "fuse.ntfs3", "fuse.ntfs-3g",
                           "fuseblk.ntfs", "fuseblk.ntfs-3g"},
            .utf8 = Utf8Rule::SurrogatesAllowed,
            .malformedUtf8Error = EILSEQ,
            .lookupLimit = kFuseLookupLimit,
            .lengthUnit = LengthUnit::Utf16Units,
            .tooLongError = ENAMETOOLONG,
            .renameWay = RenameWay::LinkThenUnlink,
            .fileFlags = FileFlags::None,
            .measured = "measured on ntfs-3g 2022.10.3 over mkntfs: every ASCII byte taken, malformed UTF-8 and "
                        "code points past U+10FFFF give EILSEQ, an encoded surrogate is taken; 255 UTF-16 units, "
                        "then ENAMETOOLONG; case counts (POSIX name space); trailing dots and spaces and DOS device "
                        "names (CON, nul.txt) kept; RENAME_NOREPLACE refused (EINVAL), links taken; inode numbers "
                        "are the files' MFT record numbers; no file flags, as every FUSE volume (not measured on "
                        "this one)",
        },
        {
            .kind = "vfat (kernel)",
            .mountTypes = {"vfat", "msdos", "fat"},
            .refusedBytes = fatRefused,
            .refusedByteError = EINVAL,
            .utf8 = Utf8Rule::Strict,
            .malformedUtf8Error = EINVAL,
            .lengthUnit = LengthUnit::Utf16Units,
            .tooLongError = ENAMETOOLONG,
            .folding = CaseFolding::AsciiOnly,
            .caseRule = CaseRule::Insensitive,
            .trailingDots = TrailingDots::Dropped,
            .inodes = InodeStability::Unstable,
            .measured = "from the driver's documentation (Documentation/filesystems/vfat.rst) and source, not "
                        "measured (not in this kernel): the FAT-reserved characters give EINVAL, 255 UTF-16 units; "
                        "with the utf8 option (Debian's default) only A-Z fold (another iocharset folds its own "
                        "letters); trailing dots are dropped; RENAME_NOREPLACE taken; inode numbers are made in "
                        "memory (iunique) and not kept on disk",
        },
        {
            .kind = "exfat (kernel)",
            .mountTypes = {"exfat"},
            .refusedBytes = fatRefused,
            .refusedByteError = EINVAL,
            .utf8 = Utf8Rule::Strict,
            .malformedUtf8Error = EINVAL,
            .lengthUnit = LengthUnit::Utf16Units,
            .tooLongError = ENAMETOOLONG,
            .folding = CaseFolding::UnicodeBmp,
            .caseRule = CaseRule::Insensitive,
            .trailingDots = TrailingDots::Dropped,
            .inodes = InodeStability::Unstable,
            .measured = "from the driver's documentation (the exfat mount options) and source, not measured (not "
                        "in this kernel): as exfat-fuse but EINVAL for forbidden characters; trailing dots dropped "
                        "unless mounted with keep_last_dots; RENAME_NOREPLACE taken; inode numbers made in memory "
                        "(iunique)",
        },
        {
            .kind = "ntfs3 (kernel)",
            .mountTypes = {"ntfs3"},
            .withoutOption = "nocase",
            .utf8 = Utf8Rule::Strict,
            .malformedUtf8Error = EINVAL,
            .lengthUnit = LengthUnit::Utf16Units,
            .tooLongError = ENAMETOOLONG,
            .measured = "from the driver's documentation (Documentation/filesystems/ntfs3.rst), not measured (not "
                        "in this kernel): POSIX names, 255 UTF-16 units, case counts; the windows_names mount "
                        "option would refuse more; RENAME_NOREPLACE taken; inode numbers are MFT record numbers",
        },
        {
            .kind = "ntfs3 (kernel), mounted nocase",
            .mountTypes = {"ntfs3"},
            .withOption = "nocase",
            .utf8 = Utf8Rule::Strict,
            .malformedUtf8Error = EINVAL,
            .lengthUnit = LengthUnit::Utf16Units,
            .tooLongError = ENAMETOOLONG,
            .folding = CaseFolding::UnicodeBmp,
            .caseRule = CaseRule::Insensitive,
            .measured = "from the driver's documentation, not measured: ntfs3 with the volume's up-case table",
        },
        {
            .kind = "ntfs (kernel)",
            .mountTypes = {"ntfs"},
            .withoutOption = "case_sensitive",
            .utf8 = Utf8Rule::Strict,
            .malformedUtf8Error = EINVAL,
            .lengthUnit = LengthUnit::Utf16Units,
            .tooLongError = ENAMETOOLONG,
            .folding = CaseFolding::UnicodeBmp,
            .caseRule = CaseRule::Insensitive,
            .measured = "from the driver's documentation (Documentation/filesystems/ntfs.rst of Debian 12's kernel, "
                        "the older driver, mostly read-only), not measured: names are compared without regard to "
                        "case by the volume's up-case table, and kept as written, unless mounted case_sensitive; "
                        "255 UTF-16 units",
        },
        {
            .kind = "ntfs (kernel), mounted case_sensitive",
            .mountTypes = {"ntfs"},
            .withOption = "case_sensitive",
            .utf8 = Utf8Rule::Strict,
            .malformedUtf8Error = EINVAL,
            .lengthUnit = LengthUnit::Utf16Units,
            .tooLongError = ENAMETOOLONG,
            .measured = "from the driver's documentation, not measured: the older ntfs driver with case_sensitive: "
                        "every spelling a name of its own",
        },
    };
}

// One code point of UTF-8 at `at` (length 0 where the bytes there are no
// well-formed UTF-8); surrogates are decoded, each row decides about them.
Utf8Sequence decodeAt(std::string_view text, std::size_t at)
{
    // Surrogates have to come out as code points here, since the rows disagree about them: ED A0
    // 80 decodes to U+D800, which a Strict row then refuses through isSurrogate and a
    // SurrogatesAllowed row accepts. Were they treated as malformed at this point, the two rules
    // could no longer be told apart.
    return decodeUtf8At(text, at, Surrogates::Decoded);
}

// Letters that towupper() raises but exFAT's up-case table (the one
// mkfs.exfat writes) leaves alone: measured with
// volume_rules_probe --fold-scan on exfat-fuse. Each range holds only such
// letters and letters towupper() leaves as they are.
constexpr std::pair<char32_t, char32_t> kNotInUpcaseTable[] = {
    {0x00B5, 0x00B5}, {0x0131, 0x0131}, {0x017F, 0x017F}, {0x01C5, 0x01C5}, {0x01C8, 0x01C8}, {0x01CB, 0x01CB},
    {0x01F2, 0x01F2}, {0x023F, 0x0240}, {0x0250, 0x0252}, {0x025C, 0x025C}, {0x0261, 0x0261}, {0x0265, 0x0266},
    {0x026A, 0x026A}, {0x026C, 0x026C}, {0x0271, 0x0271}, {0x0282, 0x0282}, {0x0287, 0x0287}, {0x029D, 0x029E},
    {0x0345, 0x0345}, {0x0371, 0x0377}, {0x03D7, 0x03D7}, {0x03F3, 0x03F3}, {0x0515, 0x052F}, {0x10D0, 0x10FF},
    {0x13F8, 0x13FD}, {0x1C88, 0x1C88}, {0x1D79, 0x1D79}, {0x1D8E, 0x1D8E}, {0x1EFB, 0x1EFF}, {0x2C5F, 0x2C5F},
    {0x2C73, 0x2C73}, {0x2CEC, 0x2CF3}, {0x2D27, 0x2D2D}, {0xA641, 0xA66D}, {0xA681, 0xA69B}, {0xA723, 0xA76F},
    {0xA77A, 0xA7A9}, {0xA7B5, 0xA7D9}, {0xA7F6, 0xA7F6}, {0xAB53, 0xAB53}, {0xAB70, 0xABBF},
};

// False only for a character inside one of the ranges above. True therefore does not mean that the
// character has an upper case, just that towupper() may be asked about it. The search is binary,
// so the ranges must stay sorted and must not overlap when one is added.
bool inUpcaseTable(char32_t c)
{
    const auto* const end = std::end(kNotInUpcaseTable);
    // Finds the first range that starts after `c`; the range before it is the only one that can
    // hold `c`. For U+0251 this is the one starting at 0x025C, and the one before it, 0x0250 to
    // 0x0252, holds the letter, so the answer is false. U+0253 finds the same pair but lies past
    // 0x0252, so the answer is true.
    const auto* const range = std::upper_bound(std::begin(kNotInUpcaseTable), end, c,
                                               [](char32_t value, const auto& r) { return value < r.first; });
    // The test against the beginning must come first: for a character below U+00B5, such as any
    // ASCII letter, there is no earlier range, and std::prev would step out of the array.
    return range == std::begin(kNotInUpcaseTable) || c > std::prev(range)->second;
}

// The C library's Unicode case tables, whatever locale the program runs in.
locale_t utf8Locale()
{
    // Made once, on the first call, and kept for the life of the program; the process's own locale
    // is not changed. newlocale returns 0 when the system has no C.UTF-8, and that result is kept
    // too, so each caller has to check for it.
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

// Maps one code point to another single code point, so foldings that need several letters are not
// made. A character without an upper case comes back as it is.
char32_t upcased(char32_t c)
{
    // Characters past U+FFFF are left alone because this folding covers the BMP only. Letters that
    // the volume's table lacks must stop here as well: if towupper() raised U+0131 (dotless i) to
    // "I", two names the volume keeps apart would get one key.
    if (c >= 0x10000 || !inUpcaseTable(c))
        return c;
    // ASCII is worked out without the locale, so a-z still folds where C.UTF-8 could not be
    // loaded.
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    const locale_t locale = utf8Locale();
    // towupper_l must not be given a null locale. Without the tables a letter beyond ASCII keeps
    // its case, and two spellings that differ only in such a letter count as two names.
    return locale == locale_t(0) ? c : char32_t(::towupper_l(wint_t(c), locale));
}

// Builds a key for comparison, not a name to write to the volume: every character is raised, so
// the user's spelling is lost. Two names are alike under this folding when their keys are equal
// byte for byte.
std::string upcaseBmp(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Sequence decoded = decodeAt(name, at);
        if (decoded.length == 0) {
            // A failed decoding has length 0, so the loop must move on by one byte itself or it
            // would never end. Decoding then starts afresh at the next byte, and the well-formed
            // characters after a bad one are still folded.
            key += name[at++]; // no volume of this kind holds it; kept as it is
            continue;
        }
        appendUtf8(upcased(decoded.codePoint), key);
        at += decoded.length;
    }
    return key;
}

// The UTF-8 error or 0, under the rule's decoding of the whole name.
int utf8RefusalOf(const VolumeRules& rules, std::string_view name)
{
    // Such a volume takes names as plain bytes, so nothing is decoded, and the row needs no
    // malformedUtf8Error.
    if (rules.utf8 == Utf8Rule::AnyBytes)
        return 0;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Sequence decoded = decodeAt(name, at);
        // The first bad sequence decides, wherever it stands in the name. The length is not looked
        // at here; refusalOf measures it only after this check has passed.
        if (decoded.length == 0 || (rules.utf8 == Utf8Rule::Strict && isSurrogate(decoded.codePoint)))
            return rules.malformedUtf8Error;
        // The length is at least 1 here, as the test above has returned for 0, so each round moves
        // forward.
        at += decoded.length;
    }
    return 0;
}

// The volume's decoder reads the name left to right into room for one unit
// more than the longest name: whichever of an undecodable character and a
// unit past that room comes first decides.
int leftToRightRefusalOf(const VolumeRules& rules, std::string_view name)
{
    // With a longest name of 255 units the room is 256. The extra unit is what makes a name of 256
    // units followed by a bad byte fail as malformed and not as too long.
    const std::size_t room = rules.longestName + 1;
    std::size_t units = 0;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Sequence decoded = decodeAt(name, at);
        // Within one step the decoding is judged before the units are counted, so a bad byte met
        // when the room is exactly full still gives the UTF-8 error.
        if (decoded.length == 0 || (rules.utf8 == Utf8Rule::Strict && isSurrogate(decoded.codePoint)))
            return rules.malformedUtf8Error;
        // In UTF-16 a character from U+10000 up takes a surrogate pair, hence 2 units. Such a
        // character met at 255 units brings the count to 257 and overruns a room of 256 in one
        // step.
        units += rules.lengthUnit == LengthUnit::Bytes ? decoded.length : decoded.codePoint >= 0x10000 ? 2 : 1;
        if (units > room)
            return rules.tooLongError;
        at += decoded.length;
    }
    // A name that ends with the room exactly full has passed the loop but is still one unit too
    // long: 256 units against a longest name of 255 give tooLongError, while 255 give 0.
    return units > rules.longestName ? rules.tooLongError : 0;
}

// What the table looks a mount up by: its type, and for a FUSE mount of a
// block device the file system the device holds ("fuseblk:exfat").
std::string mountTypeOf(const MountEntry& entry, const VolumeProbe& probe)
{
    // Only the bare "fuseblk" says nothing about the file system. A type with a suffix, such as
    // "fuseblk.exfat", already names it and is listed in the table in that form.
    if (entry.fsType != "fuseblk")
        return entry.fsType;
    // The probe's function may be unset. Then, or when it returns an empty string, the type is
    // "fuseblk:", which no row lists, and the mount gets the POSIX row.
    return "fuseblk:" + (probe.blockFsType ? probe.blockFsType(entry.deviceId, entry.source) : std::string());
}

// The mount entry keeps two lists of options, and a row does not say which of them its option
// belongs to, so finding it in either is enough.
bool hasOption(const MountEntry& entry, std::string_view option)
{
    return hasMountOption(entry.superOptions, option) || hasMountOption(entry.mountOptions, option);
}

// The type must equal one of the row's types exactly. After that the row's option conditions must
// hold, where an empty string sets no condition.
bool rowMatches(const VolumeRules& row, std::string_view type, const MountEntry& entry)
{
    if (std::find(row.mountTypes.begin(), row.mountTypes.end(), type) == row.mountTypes.end())
        return false;
    if (!row.withOption.empty() && !hasOption(entry, row.withOption))
        return false;
    // A pair of rows can split one type by a single option: for "ntfs3" mounted with nocase, the
    // first ntfs3 row drops out here and the row whose withOption is "nocase" matches. The CIFS
    // row has no such partner, so a share mounted with posix matches nothing and falls back to the
    // POSIX row.
    return row.withoutOption.empty() || !hasOption(entry, row.withoutOption);
}

// The fallback for a mount that no row matches, for a path without a known mount and for a working
// directory that cannot be read. It is found by its kind and not by its place, so rows may be
// reordered.
const VolumeRules& posixRules()
{
    // The result of the search is used without a check, so the table must always keep a row whose
    // kind is kPosixKind. Both calls return the same static vector, which is what makes the two
    // iterators a valid range.
    static const VolumeRules& row = *std::find_if(allVolumeRules().begin(), allVolumeRules().end(),
                                                  [](const VolumeRules& r) { return r.kind == kPosixKind; });
    return row;
}

// Lexically: "/a//b/./c/" -> {"a", "b", "c"}; false for a path that is not
// absolute or holds "..", which only the system can resolve.
bool componentsOf(std::string_view path, std::vector<std::string_view>& components)
{
    // The components are views into `path`, so the text behind it must outlive them. On false the
    // vector may already hold the parts found before the "..", and the caller must not use it.
    if (path.empty() || path.front() != '/')
        return false;
    for (std::size_t at = 0; at < path.size();) {
        // The last part has no slash after it: find then returns npos, which min turns into the
        // end of the path.
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part == "..")
            return false;
        // A doubled or trailing slash gives an empty part. In "/a//b" the parts met are "", "a",
        // "" and "b", of which "a" and "b" are kept; "/" alone gives no components and still
        // returns true.
        if (!part.empty() && part != ".")
            components.push_back(part);
        // After the last part this is one past the size of the path, which ends the loop.
        at = end + 1;
    }
    return true;
}

// An empty result means failure and cannot be mistaken for a path, since each successful one has
// at least a slash. Nothing is tidied: "../a" keeps its "..", and a path taken from the root
// directory begins with "//".
std::string absoluteFromHere(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    char buffer[PATH_MAX];
    // getcwd fails when the working directory has been removed or its path does not fit the
    // buffer. There is then no base for a relative path, and the callers decide what to answer.
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return std::string();
    return std::string(buffer) + "/" + path;
}

} // namespace

// The table is built on the first call and not changed afterwards. The lookups below hand out
// references to its rows, which stay valid for the rest of the program because of that.
const std::vector<VolumeRules>& allVolumeRules()
{
    static const std::vector<VolumeRules> table = makeTable();
    return table;
}

// Takes the first row that matches. A type listed in two rows must be split between them by an
// option, as ntfs and ntfs3 are, or the order of the table would start to matter.
const VolumeRules& volumeRulesOf(const MountEntry& entry, const VolumeProbe& probe)
{
    // Worked out once, ahead of the loop, so that the probe is asked about the device at most once
    // and not again for each row.
    const std::string type = mountTypeOf(entry, probe);
    for (const VolumeRules& row : allVolumeRules())
        if (rowMatches(row, type, entry))
            return row;
    return posixRules();
}

// `path` is handed to mountHolding as it stands and is not made absolute here; the overload below
// does that for a relative path.
const VolumeRules& volumeRulesFor(const std::vector<MountEntry>& mounts, const std::string& path,
                                  const VolumeProbe& probe)
{
    const MountEntry* holder = mountHolding(mounts, path);
    return holder == nullptr ? posixRules() : volumeRulesOf(*holder, probe);
}

// Reads the mount table again on each call, so it sees mounts made in the meantime. A caller with
// many paths to judge can read the table once and use the overload above.
const VolumeRules& volumeRulesFor(const std::string& path)
{
    const std::string absolute = absoluteFromHere(path);
    if (absolute.empty())
        return posixRules();
    return volumeRulesFor(readMountEntries(), absolute, systemVolumeProbe());
}

// Goes through the whole row lookup, so the answer always agrees with the other rules taken from
// the same entry.
CaseRule caseRuleOf(const MountEntry& entry, const VolumeProbe& probe)
{
    return volumeRulesOf(entry, probe).caseRule;
}

// A path that no mount in `mounts` holds gets the POSIX row's case rule.
CaseRule caseRuleFor(const std::vector<MountEntry>& mounts, const std::string& path, const VolumeProbe& probe)
{
    return volumeRulesFor(mounts, path, probe).caseRule;
}

// Reads the mount table on each call, as the volumeRulesFor it relies on does.
CaseRule caseRuleFor(const std::string& path)
{
    return volumeRulesFor(path).caseRule;
}

// Returns 0 for a name the rules accept, otherwise the errno that a rename to it is expected to
// give. A name can break several rules at once, so the order of the checks is part of the result:
// changing it changes which error a dry run predicts.
int refusalOf(const VolumeRules& rules, std::string_view name)
{
    if (rules.decodeOrder == DecodeOrder::LeftToRight) {
        if (const int error = leftToRightRefusalOf(rules, name))
            return error;
    } else {
        // Here the whole name is checked for bad UTF-8 before it is measured, so a name both
        // malformed and too long gives the UTF-8 error however late the bad byte comes. Read left
        // to right, the same name could give tooLongError instead.
        if (const int error = utf8RefusalOf(rules, name))
            return error;
        if (nameLength(rules, name) > rules.longestName)
            return rules.tooLongError;
    }
    // Refused bytes come last: on exfat-fuse a name of 300 letters with a ":" in it reports
    // ENAMETOOLONG, and the ENOENT for the colon shows only once the name is short enough.
    if (firstRefusedByte(rules, name))
        return rules.refusedByteError;
    return 0;
}

// Gives the byte itself, so that a caller can name the culprit. The scan goes by bytes and not by
// characters: on fusefat "é" (C3 A9) returns 0xC3. Reserved ASCII characters cannot turn up inside
// a longer character, since all of its bytes are 0x80 or above.
std::optional<unsigned char> firstRefusedByte(const VolumeRules& rules, std::string_view name)
{
    if (rules.refusedBytes.any())
        for (const char c : name)
            if (rules.refusedBytes.test(static_cast<unsigned char>(c)))
                return static_cast<unsigned char>(c);
    return std::nullopt;
}

// Measures in the unit that the row's longestName is given in, so the two can be compared
// directly. "é" is 2 in bytes and 1 in UTF-16 units; a character past U+FFFF is 4 and 2.
std::size_t nameLength(const VolumeRules& rules, std::string_view name)
{
    if (rules.lengthUnit == LengthUnit::Bytes)
        return name.size();
    std::size_t units = 0;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Sequence decoded = decodeAt(name, at);
        units += decoded.codePoint >= 0x10000 ? 2 : 1;
        // An undecodable byte has length 0 and is stepped over singly, or the loop would not end.
        // refusalOf does not reach this with such a name under a rule that checks UTF-8, but other
        // callers may.
        at += decoded.length == 0 ? 1 : decoded.length;
    }
    return units;
}

// Two names mean one entry when their keys are equal under the same rules. Keys from different
// rules must not be compared: AsciiOnly lowers the letters and UnicodeBmp raises them, so "Foo"
// becomes "foo" in one and "FOO" in the other.
std::string foldedKey(const VolumeRules& rules, std::string_view name)
{
    // The dots are dropped before the letters are folded, so both differences vanish from the key:
    // on the kernel's vfat "Foo.." is stored as "Foo" and gets the key "foo", as "FOO" does.
    const std::string stored = storedForm(rules, name);
    switch (rules.folding) {
    case CaseFolding::None:
        return stored;
    case CaseFolding::AsciiOnly:
        return lowerAscii(stored);
    case CaseFolding::UnicodeBmp:
        return upcaseBmp(stored);
    }
    // Reached only if `folding` holds a value that none of the cases names; the stored form is
    // then used unfolded.
    return stored;
}

// Compares two names within one directory. It works on the spelling alone and does not ask whether
// either entry exists.
bool sameEntry(const VolumeRules& rules, std::string_view left, std::string_view right)
{
    if (left == right)
        return true;
    // With no folding and the dots kept, the key is the name itself. The names are already known
    // to differ, so the answer is no without building two strings.
    if (rules.folding == CaseFolding::None && rules.trailingDots == TrailingDots::Kept)
        return false;
    return foldedKey(rules, left) == foldedKey(rules, right);
}

std::string storedForm(const VolumeRules& rules, std::string_view name)
{
    if (rules.trailingDots == TrailingDots::Dropped) {
        // In "a.b.." the last character that is not a dot is at 2, so "a.b" remains. Only dots at
        // the very end are cut; those inside the name stay.
        const std::size_t end = name.find_last_not_of('.');
        // A name made of dots alone has no such character and is kept whole. Otherwise "." and
        // ".." would shrink to an empty string and get the same key.
        if (end != std::string_view::npos)
            return std::string(name.substr(0, end + 1));
    }
    return std::string(name);
}

// Decides by spelling and the volume's rules, without resolving symbolic links. True means that
// the two paths are spellings of one directory, while false can also mean that this could not be
// told. Both paths should be absolute.
bool sameDirectory(const std::vector<MountEntry>& mounts, const VolumeProbe& probe, const std::string& left,
                   const std::string& right)
{
    if (left == right)
        return true;
    const MountEntry* const holder = mountHolding(mounts, left);
    // Compares addresses of entries in `mounts`, so both lookups must use the same vector. One
    // file system mounted in two places has two entries, and its directories count as different
    // here.
    if (holder == nullptr || holder != mountHolding(mounts, right))
        return false;
    const VolumeRules& rules = volumeRulesOf(*holder, probe);
    if (rules.folding == CaseFolding::None && rules.trailingDots == TrailingDots::Kept)
        return false;
    // Both lie below one mount point, spelled alike up to there.
    std::vector<std::string_view> leftParts, rightParts, pointParts;
    // A path holding ".." is given up on, since only the system can tell where it leads. The
    // numbers of components must agree because folding can change how a name is spelled but not
    // how deep it lies.
    if (!componentsOf(left, leftParts) || !componentsOf(right, rightParts)
        || !componentsOf(holder->mountPoint, pointParts) || leftParts.size() != rightParts.size())
        return false;
    for (std::size_t i = 0; i < leftParts.size(); ++i) {
        // The mount point's own components lie on other volumes, whose rules may differ, so they
        // must match exactly. With a FAT volume on /media/usb, "/media/usb/Photos" and
        // "/media/usb/PHOTOS" differ only at index 2; the mount point has 2 components, so that
        // pair is judged by sameEntry and the paths are the same directory.
        const bool onTheVolume = i >= pointParts.size();
        if (onTheVolume ? !sameEntry(rules, leftParts[i], rightParts[i]) : leftParts[i] != rightParts[i])
            return false;
    }
    return true;
}

bool sameDirectory(const std::string& left, const std::string& right)
{
    // Equal strings start from the same working directory, so they need neither that directory nor
    // the mount table.
    if (left == right)
        return true;
    const std::string absoluteLeft = absoluteFromHere(left);
    const std::string absoluteRight = absoluteFromHere(right);
    // Without the working directory a relative path cannot be placed, and the answer falls back to
    // "not known to be the same".
    if (absoluteLeft.empty() || absoluteRight.empty())
        return false;
    // The mount table is read once and serves both paths, which the comparison of entry addresses
    // in the overload above depends on.
    return sameDirectory(readMountEntries(), systemVolumeProbe(), absoluteLeft, absoluteRight);
}

} // namespace marv
