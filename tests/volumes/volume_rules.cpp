// The table of volume rules as the model uses it: which row a mount gets,
// what a row refuses and with which errno, and which spellings fold into one
// name. The rows themselves are measured on real volumes (volume_rules_probe)
// and checked end to end by the command line's differential test.
#include "volumes/VolumeRules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cwctype>
#include <locale.h>
#include <stdexcept>
#include <string>

namespace marv {
namespace {

constexpr const char* kPosix = "POSIX (ext4, tmpfs, overlay...)";

VolumeProbe probeSaying(const std::string& blockFsType)
{
    VolumeProbe probe;
    probe.blockFsType = [blockFsType](const std::string&, const std::string&) { return blockFsType; };
    return probe;
}

struct MountCase {
    const char* fsType;
    const char* superOptions;
    const char* blockFsType; // what the device behind a fuseblk mount holds
    const char* kind;
};

void PrintTo(const MountCase& c, std::ostream* out)
{
    *out << c.fsType << " " << c.superOptions << " " << c.blockFsType;
}

class RowOfMount : public testing::TestWithParam<MountCase> { };

TEST_P(RowOfMount, FollowsTheFileSystemType)
{
    const MountCase& c = GetParam();
    MountEntry entry;
    entry.fsType = c.fsType;
    entry.superOptions = c.superOptions;
    entry.mountPoint = "/media/stick";
    EXPECT_STREQ(volumeRulesOf(entry, probeSaying(c.blockFsType)).kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(Table, RowOfMount, testing::Values(
    MountCase{"ext4", "rw", "", kPosix},
    MountCase{"tmpfs", "rw", "", kPosix},
    MountCase{"fuseblk", "rw", "exfat", "exfat-fuse"},
    MountCase{"fuseblk", "rw", "ntfs", "ntfs-3g"},
    MountCase{"fuseblk", "rw", "", kPosix},
    MountCase{"fuse.fusefat", "rw", "", "fusefat"},
    MountCase{"fuse.exfat", "rw", "", "exfat-fuse"},
    MountCase{"vfat", "rw,utf8", "", "vfat (kernel)"},
    MountCase{"exfat", "rw", "", "exfat (kernel)"},
    MountCase{"ntfs3", "rw", "", "ntfs3 (kernel)"},
    MountCase{"ntfs3", "rw,nocase", "", "ntfs3 (kernel), mounted nocase"},
    MountCase{"cifs", "rw", "", "CIFS (kernel)"},
    MountCase{"fuse.sshfs", "rw", "", "sshfs"},
    MountCase{"xfs", "rw,attr2,inode64", "", "xfs"},
    MountCase{"btrfs", "rw,space_cache=v2", "", "btrfs"},
    MountCase{"cifs", "rw,posix", "", kPosix},
    MountCase{"ntfs", "ro", "", "ntfs (kernel)"},
    MountCase{"ntfs", "ro,case_sensitive", "", "ntfs (kernel), mounted case_sensitive"},
    MountCase{"nfs4", "rw", "", kPosix},
    MountCase{"made-up-fs", "rw", "", kPosix}),
    [](const auto& info) { return std::to_string(info.index); });

const VolumeRules& row(const char* kind)
{
    for (const VolumeRules& rules : allVolumeRules())
        if (std::string(rules.kind) == kind)
            return rules;
    throw std::logic_error(kind);
}

std::string times(const std::string& unit, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

struct RefusalCase {
    const char* kind;
    std::string name;
    int error;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.kind << ": " << testing::PrintToString(c.name);
}

class Refusal : public testing::TestWithParam<RefusalCase> { };

TEST_P(Refusal, IsWhatTheRenameMeets)
{
    EXPECT_EQ(refusalOf(row(GetParam().kind), GetParam().name), GetParam().error) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, Refusal, testing::Values(
    RefusalCase{kPosix, "a:b|\x01\xe9", 0},
    RefusalCase{kPosix, std::string(255, 'n'), 0},
    RefusalCase{kPosix, std::string(256, 'n'), ENAMETOOLONG},
    RefusalCase{"exfat-fuse", "a:b", ENOENT},
    RefusalCase{"exfat-fuse", "a\x1f", ENOENT},
    RefusalCase{"exfat-fuse", "caf\xe9", EILSEQ},
    RefusalCase{"exfat-fuse", "\xed\xa0\x80", EILSEQ},      // an encoded surrogate
    RefusalCase{"exfat-fuse", "\xc0\xaf", EILSEQ},          // an overlong "/"
    RefusalCase{"exfat-fuse", times("\xc3\xa9", 200), 0},   // 400 bytes, 200 UTF-16 units
    RefusalCase{"exfat-fuse", times("\xc3\xa9", 256), ENAMETOOLONG},
    RefusalCase{"exfat-fuse", times("\xf0\x9f\x98\x80", 127), 0}, // 254 units
    RefusalCase{"exfat-fuse", times("\xf0\x9f\x98\x80", 128), ENAMETOOLONG},
    RefusalCase{"exfat-fuse", "trailing. ", 0},
    // Decoded left to right into room for 256 units: whichever comes first,
    // an undecodable byte within the room or a 257th unit, decides.
    RefusalCase{"exfat-fuse", times("\xc3\xa9", 255) + "\xa9", EILSEQ},
    RefusalCase{"exfat-fuse", times("\xc3\xa9", 256) + "\xa9", EILSEQ},
    RefusalCase{"exfat-fuse", times("\xc3\xa9", 257), ENAMETOOLONG},
    RefusalCase{"exfat-fuse", times("\xc3\xa9", 257) + "\xa9", ENAMETOOLONG},
    RefusalCase{"exfat-fuse", times("\xc3\xa9", 258) + "\xa9", ENAMETOOLONG},
    RefusalCase{"exfat-fuse", times("a", 254) + "\xf0\x9f\x98\x80\xa9", EILSEQ},      // 256 units, then the byte
    RefusalCase{"exfat-fuse", times("a", 255) + "\xf0\x9f\x98\x80", ENAMETOOLONG},     // the pair ends at 257
    RefusalCase{"exfat-fuse", times("a", 255) + "\xf0\x9f\x98\x80\xa9", ENAMETOOLONG},
    RefusalCase{"exfat-fuse", "\xa9" + times("\xc3\xa9", 300), EILSEQ},
    RefusalCase{"exfat-fuse", times("\xc3\xa9", 256) + ":", ENAMETOOLONG},
    RefusalCase{"fusefat", "a|b", EPERM},
    RefusalCase{"fusefat", "a\x7f", EPERM},
    RefusalCase{"fusefat", "\xc3\xa4", EPERM},
    RefusalCase{"fusefat", std::string(256, 'n'), EPERM},
    RefusalCase{"ntfs-3g", "a:b*c", 0},
    RefusalCase{"ntfs-3g", "\xed\xa0\x80", 0},
    RefusalCase{"ntfs-3g", "caf\xe9", EILSEQ},
    RefusalCase{"ntfs-3g", "\xf4\x90\x80\x80", EILSEQ},      // past U+10FFFF
    RefusalCase{"ntfs-3g", times("\xc3\xa9", 255), 0},
    // ntfs-3g checks the whole name's UTF-8 before its length (measured).
    RefusalCase{"ntfs-3g", times("a", 255) + "\xf0\x9f\x98\x80\xa9", EILSEQ},
    RefusalCase{"sshfs", "a:b|\x01\xe9", 0},
    RefusalCase{"sshfs", std::string(255, 'n'), 0},
    RefusalCase{"sshfs", std::string(256, 'n'), EBADMSG},
    RefusalCase{"xfs", std::string(256, 'n'), ENAMETOOLONG},
    RefusalCase{"btrfs", times("\xc3\xa9", 128), ENAMETOOLONG}),
    [](const auto& info) { return std::to_string(info.index); });

struct FoldCase {
    const char* kind;
    const char* a;
    const char* b;
    bool oneName;
};

void PrintTo(const FoldCase& c, std::ostream* out)
{
    *out << c.kind << ": " << testing::PrintToString(std::string(c.a)) << " / "
         << testing::PrintToString(std::string(c.b));
}

class Folding : public testing::TestWithParam<FoldCase> { };

TEST_P(Folding, TellsWhichSpellingsAreOneName)
{
    const VolumeRules& rules = row(GetParam().kind);
    EXPECT_EQ(foldedKey(rules, GetParam().a) == foldedKey(rules, GetParam().b), GetParam().oneName)
        << GetParam().a << " / " << GetParam().b;
}

INSTANTIATE_TEST_SUITE_P(Table, Folding, testing::Values(
    FoldCase{kPosix, "A", "a", false},
    FoldCase{"fusefat", "README.TXT", "readme.txt", true},
    FoldCase{"fusefat", "\xc3\x84", "\xc3\xa4", false},
    FoldCase{"exfat-fuse", "IMG_1.JPG", "img_1.jpg", true},
    FoldCase{"exfat-fuse", "f\xc3\x84", "f\xc3\xa4", true},           // Ä ä
    FoldCase{"exfat-fuse", "\xcf\x82", "\xce\xa3", true},             // ς Σ
    FoldCase{"exfat-fuse", "\xd0\xb4", "\xd0\x94", true},             // д Д
    FoldCase{"exfat-fuse", "\xc2\xb5", "\xce\x9c", false},            // µ Μ: not in the up-case table
    FoldCase{"exfat-fuse", "\xce\xbc", "\xce\x9c", true},             // μ Μ
    FoldCase{"exfat-fuse", "\xc7\x85", "\xc7\x84", false},            // ǅ Ǆ
    FoldCase{"exfat-fuse", "\xf0\x90\x90\xa8", "\xf0\x90\x90\x80", false}, // past U+FFFF
    FoldCase{"exfat-fuse", "\xc3\x9f", "SS", false},
    // Two directories each on exFAT, which the C library's case rules join.
    FoldCase{"exfat-fuse", "\xc5\xbfx", "sx", false},               // long s, s
    FoldCase{"exfat-fuse", "\xc5\xbfx", "SX", false},
    FoldCase{"exfat-fuse", "\xe2\x84\xaax", "kx", false},           // Kelvin sign, k
    FoldCase{"exfat-fuse", "\xe2\x84\xaax", "Kx", false},
    FoldCase{"exfat-fuse", "kx", "KX", true},
    FoldCase{"sshfs", "A", "a", false},
    FoldCase{"CIFS (kernel)", "README", "readme", true},
    FoldCase{"ntfs (kernel)", "f\xc3\x84", "f\xc3\xa4", true},
    FoldCase{"vfat (kernel)", "name.", "name", true},                 // trailing dots dropped
    FoldCase{"ntfs-3g", "A", "a", false}),
    [](const auto& info) { return std::to_string(info.index); });

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
    return out;
}

// Whether the row takes two different letters of the BMP for one name: each
// letter against its upper and its lower case by the C library.
bool foldsTwoLetters(const VolumeRules& rules)
{
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    bool folds = false;
    for (char32_t c = 0x41; c < 0x10000 && !folds; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        for (const wint_t other : {::towupper_l(wint_t(c), locale), ::towlower_l(wint_t(c), locale)})
            if (char32_t(other) != c && sameEntry(rules, utf8(c), utf8(char32_t(other))))
                folds = true;
    }
    ::freelocale(locale);
    return folds;
}

// The case rule (what the lists and the drive selector ask) and the folding
// (what the model and "same entry" use) are two columns of one row: they must
// say the same thing.
TEST(EveryRow, FoldsTwoLettersExactlyWhereItsCaseRuleSaysInsensitive)
{
    for (const VolumeRules& rules : allVolumeRules())
        EXPECT_EQ(foldsTwoLetters(rules), rules.caseRule == CaseRule::Insensitive) << rules.kind;
}

// No row depends on its place in the table: each mount type of each row, with
// the row's options, finds that row and no other.
TEST(EveryRow, IsTheRowOfEachOfItsMountTypes)
{
    for (const VolumeRules& rules : allVolumeRules()) {
        EXPECT_NE(std::string(rules.measured), "") << rules.kind;
        EXPECT_FALSE(rules.mountTypes.empty()) << rules.kind;
        for (const std::string_view type : rules.mountTypes) {
            MountEntry entry;
            entry.mountPoint = "/mnt/x";
            entry.superOptions = "rw";
            if (!rules.withOption.empty())
                entry.superOptions += "," + std::string(rules.withOption);
            std::string blockType;
            if (type.rfind("fuseblk:", 0) == 0) {
                entry.fsType = "fuseblk";
                blockType = std::string(type.substr(8));
            } else {
                entry.fsType = std::string(type);
            }
            EXPECT_EQ(&volumeRulesOf(entry, probeSaying(blockType)), &rules) << rules.kind << ": " << type;
        }
    }
}

TEST(EveryRow, AsksTheVolumeForItsLongestNameOnlyForKindsItDoesNotKnow)
{
    MountEntry unknown;
    unknown.fsType = "made-up-fs";
    EXPECT_EQ(volumeRulesOf(unknown, {}).longestNameFrom, LimitSource::TheVolume);
    // A FUSE volume's statfs reports the server's limit, but the kernel's
    // look-up limit is FUSE's: the row says what fails where.
    EXPECT_EQ(row("sshfs").longestNameFrom, LimitSource::TheRow);
}

// Both lists and the model ask one question: are these two paths one directory?
TEST(SameDirectory, FollowsTheFoldingOfTheVolumeBelowItsMountPoint)
{
    const std::vector<MountEntry> mounts = parseMountEntries(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:17 / /media/ex rw - fuseblk /dev/sdb1 rw,allow_other\n"
        "3 1 8:33 / /media/fat rw - fuse.fusefat /srv/fat.img rw\n"
        "4 2 8:49 / /media/ex/inner rw - ext4 /dev/sdd1 rw\n");
    ASSERT_EQ(mounts.size(), 4u);
    const VolumeProbe probe = probeSaying("exfat");
    const struct {
        const char* left;
        const char* right;
        bool same;
    } cases[] = {
        {"/home/Ann", "/home/ann", false},
        {"/home/ann", "/home/ann", true},
        {"/media/ex/DCIM", "/media/ex/dcim", true},
        {"/media/ex/Photos/2024", "/media/EX/photos/2024", false},     // the mount point lies on ext4
        {"/media/ex/F\xc3\x84", "/media/ex/f\xc3\xa4", true},           // Ä ä
        {"/media/ex/\xc5\xbfx", "/media/ex/sx", false},                 // long s, s
        {"/media/ex/\xe2\x84\xaax", "/media/ex/kx", false},             // Kelvin sign, k
        {"/media/ex/Kx", "/media/ex/kx", true},
        {"/media/ex/a/b", "/media/ex/A//b/", true},
        {"/media/ex/a/b", "/media/ex/A/b/c", false},
        {"/media/ex/a/../b", "/media/ex/A/../b", false},                // only the system resolves ".."
        {"/media/ex/inner/Sub", "/media/ex/inner/sub", false},          // another volume, which keeps case
        {"/media/ex/inner", "/media/ex/INNER", false},                  // the mount point of that one
        {"/media/fat/Notes", "/media/fat/NOTES", true},
        {"/media/fat/F\xc3\x84", "/media/fat/f\xc3\xa4", false},         // A-Z only
        {"/media/fat/x", "/media/ex/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameDirectory(mounts, probe, c.left, c.right), c.same) << c.left << " / " << c.right;
        EXPECT_EQ(sameDirectory(mounts, probe, c.right, c.left), c.same) << c.right << " / " << c.left;
    }
}

TEST(StoredForm, DropsTrailingDotsOnlyWhereTheVolumeDoes)
{
    EXPECT_EQ(storedForm(row("vfat (kernel)"), "photo.."), "photo");
    EXPECT_EQ(storedForm(row("vfat (kernel)"), "..."), "...");
    EXPECT_EQ(storedForm(row("fusefat"), "photo."), "photo.");
}

} // namespace
} // namespace marv
