// The table of volume rules and the lookups over it.
//
// Measured rows: tests/volumes/volume_rules_probe.cpp, run on an empty
// directory of each volume made by tests/core/case_volume.sh (Debian 12,
// kernel 6.x, root): every byte 0x01..0xFF inside a name and at its end,
// malformed UTF-8, names of 1-, 2-, 3- and 4-byte characters until the
// rename fails, letter pairs inside and outside A-Z (and --fold-scan: every
// BMP letter against towupper()), trailing dots and spaces, reserved DOS
// names. The errno values are what the rename operation (renameEntry, with
// its fallbacks) reports, which is what a dry run must predict. Rows of the
// kernel's vfat, exfat and ntfs3 drivers, which these machines lack, are
// written from the drivers' documentation (Documentation/filesystems/vfat.rst,
// ntfs3.rst, the exfat mount options) and sources, and are not measured.
#include "volumes/VolumeRules.h"

#include "core/NameRewrite.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cwctype>
#include <initializer_list>
#include <locale.h>

namespace marv {
namespace {

std::bitset<256> bytes(std::initializer_list<std::pair<int, int>> ranges, std::string_view singles = {})
{
    std::bitset<256> set;
    for (const auto& [first, last] : ranges)
        for (int byte = first; byte <= last; ++byte)
            set.set(std::size_t(byte));
    for (const char c : singles)
        set.set(static_cast<unsigned char>(c));
    return set;
}

// The characters names on FAT-family volumes may not hold, besides "/" and
// the controls.
constexpr std::string_view kFatReservedCharacters = "\"*:<>?\\|";

// The FUSE kernel module refuses longer names itself (FUSE_NAME_MAX).
constexpr std::size_t kFuseLookupLimit = 1024;

// Index of each row; the order of allVolumeRules().
enum Row { Posix, PosixIgnoringCase, ExfatFuse, FuseFat, Ntfs3g, KernelVfat, KernelExfat, KernelNtfs3, KernelNtfs3Nocase };

std::vector<VolumeRules> makeTable()
{
    return {
        {"POSIX (ext4, tmpfs, xfs, btrfs, overlay...)", {}, 0, Utf8Rule::AnyBytes, 0, 255, 255, LengthUnit::Bytes,
         ENAMETOOLONG, CaseFolding::None, TrailingDots::Kept,
         "measured on ext4 and tmpfs: every byte but '/' and NUL taken, malformed UTF-8 too; 255 bytes, "
         "then ENAMETOOLONG; no two spellings meet; trailing dots and spaces kept"},
        {"POSIX, letter case ignored (CIFS and others caseRuleOf() names)", {}, 0, Utf8Rule::AnyBytes, 0, 255, 255,
         LengthUnit::Bytes, ENAMETOOLONG, CaseFolding::AsciiOnly, TrailingDots::Kept,
         "not measured: the POSIX row with A-Z folded, the least that such a volume folds"},
        {"exfat-fuse", bytes({{0x01, 0x1f}}, kFatReservedCharacters), ENOENT, Utf8Rule::Strict, EILSEQ, kFuseLookupLimit, 255,
         LengthUnit::Utf16Units, ENAMETOOLONG, CaseFolding::UnicodeBmp, TrailingDots::Kept,
         "measured on exfat-fuse 1.3.0 over mkfs.exfat (exfatprogs 1.2.0): controls and \" * : < > ? \\ | give ENOENT, "
         "malformed UTF-8 EILSEQ; 255 UTF-16 units (a 4-byte character counts 2), then ENAMETOOLONG; letters "
         "fold by the volume's up-case table: towupper() below U+10000 but for 299 letters it lacks (micro sign, "
         "dotless i, long s, title-case digraphs, newer scripts); nothing past U+FFFF folds; trailing dots and "
         "spaces kept. An encoded surrogate (ED A0 80) kills the driver (the mount answers ENOTCONN from "
         "then on); an overlong form (C0 AF) is taken apart by it"},
        {"fusefat", bytes({{0x01, 0x1f}, {0x7f, 0xff}}, kFatReservedCharacters), EPERM, Utf8Rule::AnyBytes, 0, kFuseLookupLimit, 255,
         LengthUnit::Bytes, EPERM, CaseFolding::AsciiOnly, TrailingDots::Kept,
         "measured on fusefat 0.1a over mkfs.vfat (dosfstools 4.2): controls, DEL, every byte above 0x7F (no name "
         "beyond ASCII) and \" * : < > ? \\ | give EPERM, as does a name past 255 bytes; only A-Z fold; "
         "trailing dots and spaces kept (the kernel's vfat drops trailing dots)"},
        {"ntfs-3g", {}, 0, Utf8Rule::SurrogatesAllowed, EILSEQ, kFuseLookupLimit, 255, LengthUnit::Utf16Units, ENAMETOOLONG,
         CaseFolding::None, TrailingDots::Kept,
         "measured on ntfs-3g 2022.10.3 over mkntfs: every ASCII byte taken, malformed UTF-8 and code points "
         "past U+10FFFF give EILSEQ, an encoded surrogate is taken; 255 UTF-16 units, then ENAMETOOLONG; "
         "case counts (POSIX name space); trailing dots and spaces and DOS device names (CON, nul.txt) kept"},
        {"vfat (kernel)", bytes({{0x01, 0x1f}}, kFatReservedCharacters), EINVAL, Utf8Rule::Strict, EINVAL, 0, 255,
         LengthUnit::Utf16Units, ENAMETOOLONG, CaseFolding::AsciiOnly, TrailingDots::Dropped,
         "from the driver's documentation and source, not measured: the FAT-reserved characters give EINVAL, "
         "255 UTF-16 units; with the utf8 option (Debian's default) only A-Z fold (another iocharset folds its "
         "own letters); trailing dots are dropped"},
        {"exfat (kernel)", bytes({{0x01, 0x1f}}, kFatReservedCharacters), EINVAL, Utf8Rule::Strict, EINVAL, 0, 255,
         LengthUnit::Utf16Units, ENAMETOOLONG, CaseFolding::UnicodeBmp, TrailingDots::Dropped,
         "from the driver's documentation and source, not measured: as exfat-fuse but EINVAL for forbidden "
         "characters; trailing dots dropped unless mounted with keep_last_dots"},
        {"ntfs3 (kernel)", {}, 0, Utf8Rule::Strict, EINVAL, 0, 255, LengthUnit::Utf16Units, ENAMETOOLONG,
         CaseFolding::None, TrailingDots::Kept,
         "from the driver's documentation, not measured: POSIX names, 255 UTF-16 units, case counts; "
         "the windows_names mount option would refuse more"},
        {"ntfs3 (kernel), mounted nocase", {}, 0, Utf8Rule::Strict, EINVAL, 0, 255, LengthUnit::Utf16Units,
         ENAMETOOLONG, CaseFolding::UnicodeBmp, TrailingDots::Kept,
         "from the driver's documentation, not measured: ntfs3 with the volume's up-case table"},
    };
}

// One code point of UTF-8 at `at`: its value and length, or length 0 when the
// bytes there are no well-formed UTF-8 (surrogates are decoded; the caller
// decides about them).
struct Decoded {
    char32_t value = 0;
    std::size_t length = 0;
};

Decoded decodeAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, value = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, value = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return {};
        value = (value << 6) | (byte(at + i) & 0x3f);
    }
    if (value < least || value > 0x10ffff)
        return {};
    return {value, length};
}

bool isSurrogate(char32_t c)
{
    return c >= 0xd800 && c <= 0xdfff;
}

void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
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

bool inUpcaseTable(char32_t c)
{
    const auto* const end = std::end(kNotInUpcaseTable);
    const auto* const range = std::upper_bound(std::begin(kNotInUpcaseTable), end, c,
                                               [](char32_t value, const auto& r) { return value < r.first; });
    return range == std::begin(kNotInUpcaseTable) || c > std::prev(range)->second;
}

// The C library's Unicode case tables, whatever locale the program runs in.
locale_t utf8Locale()
{
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return locale;
}

char32_t upcased(char32_t c)
{
    if (c >= 0x10000 || !inUpcaseTable(c))
        return c;
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    const locale_t locale = utf8Locale();
    return locale == locale_t(0) ? c : char32_t(::towupper_l(wint_t(c), locale));
}

std::string upcaseBmp(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const Decoded decoded = decodeAt(name, at);
        if (decoded.length == 0) {
            key += name[at++]; // no volume of this kind holds it; kept as it is
            continue;
        }
        encode(upcased(decoded.value), key);
        at += decoded.length;
    }
    return key;
}

bool fitsUtf8Rule(Utf8Rule rule, std::string_view name)
{
    if (rule == Utf8Rule::AnyBytes)
        return true;
    for (std::size_t at = 0; at < name.size();) {
        const Decoded decoded = decodeAt(name, at);
        if (decoded.length == 0 || (rule == Utf8Rule::Strict && isSurrogate(decoded.value)))
            return false;
        at += decoded.length;
    }
    return true;
}

std::size_t lengthIn(LengthUnit unit, std::string_view name)
{
    if (unit == LengthUnit::Bytes)
        return name.size();
    std::size_t units = 0;
    for (std::size_t at = 0; at < name.size();) {
        const Decoded decoded = decodeAt(name, at);
        const std::size_t step = decoded.length == 0 ? 1 : decoded.length;
        units += decoded.value >= 0x10000 ? 2 : 1;
        at += step;
    }
    return units;
}

bool isExfat(std::string_view type)
{
    return type == "exfat";
}

bool isFat(std::string_view type)
{
    return type == "vfat" || type == "msdos" || type == "fat";
}

bool isNtfs(std::string_view type)
{
    return type == "ntfs" || type == "ntfs3" || type == "ntfs-3g";
}

} // namespace

const std::vector<VolumeRules>& allVolumeRules()
{
    static const std::vector<VolumeRules> table = makeTable();
    return table;
}

const VolumeRules& volumeRulesOf(const MountEntry& entry, const VolumeProbe& probe)
{
    const std::vector<VolumeRules>& table = allVolumeRules();
    const std::string_view type = entry.fsType;
    // FUSE drivers: "fuse.fusefat", "fuse.exfat"; on a block device the
    // type is "fuseblk" and the device tells the file system.
    std::string_view fuseOf;
    std::string blockType;
    if (type.rfind("fuse.", 0) == 0) {
        fuseOf = type.substr(5);
    } else if (type == "fuseblk") {
        if (probe.blockFsType)
            blockType = probe.blockFsType(entry.deviceId, entry.source);
        fuseOf = blockType;
    }
    if (!fuseOf.empty() || type == "fuseblk") {
        if (isExfat(fuseOf) || fuseOf == "exfat-fuse")
            return table[ExfatFuse];
        if (fuseOf == "fusefat" || isFat(fuseOf))
            return table[FuseFat];
        if (isNtfs(fuseOf))
            return table[Ntfs3g];
    } else {
        if (isFat(type))
            return table[KernelVfat];
        if (isExfat(type))
            return table[KernelExfat];
        if (type == "ntfs3" || type == "ntfs")
            return hasMountOption(entry.superOptions, "nocase") || hasMountOption(entry.mountOptions, "nocase")
                       ? table[KernelNtfs3Nocase]
                       : table[KernelNtfs3];
    }
    return caseRuleOf(entry, probe) == CaseRule::Insensitive ? table[PosixIgnoringCase] : table[Posix];
}

const VolumeRules& volumeRulesFor(const std::vector<MountEntry>& mounts, const std::string& path,
                                  const VolumeProbe& probe)
{
    const MountEntry* holder = mountHolding(mounts, path);
    return holder == nullptr ? allVolumeRules()[Posix] : volumeRulesOf(*holder, probe);
}

int refusalOf(const VolumeRules& rules, std::string_view name)
{
    if (!fitsUtf8Rule(rules.utf8, name))
        return rules.malformedUtf8Error;
    if (lengthIn(rules.lengthUnit, name) > rules.longestName)
        return rules.tooLongError;
    if (rules.refusedBytes.any())
        for (const char c : name)
            if (rules.refusedBytes.test(static_cast<unsigned char>(c)))
                return rules.refusedByteError;
    return 0;
}

std::string foldedKey(const VolumeRules& rules, std::string_view name)
{
    const std::string stored = storedForm(rules, name);
    switch (rules.folding) {
    case CaseFolding::None:
        return stored;
    case CaseFolding::AsciiOnly:
        return lowerAscii(stored);
    case CaseFolding::UnicodeBmp:
        return upcaseBmp(stored);
    }
    return stored;
}

std::string storedForm(const VolumeRules& rules, std::string_view name)
{
    if (rules.trailingDots == TrailingDots::Dropped) {
        const std::size_t end = name.find_last_not_of('.');
        if (end != std::string_view::npos)
            return std::string(name.substr(0, end + 1));
    }
    return std::string(name);
}

} // namespace marv
