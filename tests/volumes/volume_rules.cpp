// The table of volume rules as the model uses it: which row a mount gets,
// what a row refuses and with which errno, and which spellings fold into one
// name. The rows themselves are measured on real volumes (volume_rules_probe)
// and checked end to end by the command line's differential test.
#include "volumes/VolumeRules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace marv {
namespace {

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
    MountCase{"ext4", "rw", "", "POSIX (ext4, tmpfs, xfs, btrfs, overlay...)"},
    MountCase{"tmpfs", "rw", "", "POSIX (ext4, tmpfs, xfs, btrfs, overlay...)"},
    MountCase{"fuseblk", "rw", "exfat", "exfat-fuse"},
    MountCase{"fuseblk", "rw", "ntfs", "ntfs-3g"},
    MountCase{"fuseblk", "rw", "", "POSIX (ext4, tmpfs, xfs, btrfs, overlay...)"},
    MountCase{"fuse.fusefat", "rw", "", "fusefat"},
    MountCase{"fuse.exfat", "rw", "", "exfat-fuse"},
    MountCase{"vfat", "rw,utf8", "", "vfat (kernel)"},
    MountCase{"exfat", "rw", "", "exfat (kernel)"},
    MountCase{"ntfs3", "rw", "", "ntfs3 (kernel)"},
    MountCase{"ntfs3", "rw,nocase", "", "ntfs3 (kernel), mounted nocase"},
    MountCase{"cifs", "rw", "", "POSIX, letter case ignored (CIFS and others caseRuleOf() names)"},
    MountCase{"fuse.sshfs", "rw", "", "POSIX (ext4, tmpfs, xfs, btrfs, overlay...)"}),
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
    RefusalCase{"POSIX (ext4, tmpfs, xfs, btrfs, overlay...)", "a:b|\x01\xe9", 0},
    RefusalCase{"POSIX (ext4, tmpfs, xfs, btrfs, overlay...)", std::string(255, 'n'), 0},
    RefusalCase{"POSIX (ext4, tmpfs, xfs, btrfs, overlay...)", std::string(256, 'n'), ENAMETOOLONG},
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
    RefusalCase{"fusefat", "a|b", EPERM},
    RefusalCase{"fusefat", "a\x7f", EPERM},
    RefusalCase{"fusefat", "\xc3\xa4", EPERM},
    RefusalCase{"fusefat", std::string(256, 'n'), EPERM},
    RefusalCase{"ntfs-3g", "a:b*c", 0},
    RefusalCase{"ntfs-3g", "\xed\xa0\x80", 0},
    RefusalCase{"ntfs-3g", "caf\xe9", EILSEQ},
    RefusalCase{"ntfs-3g", "\xf4\x90\x80\x80", EILSEQ},      // past U+10FFFF
    RefusalCase{"ntfs-3g", times("\xc3\xa9", 255), 0}),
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
    FoldCase{"POSIX (ext4, tmpfs, xfs, btrfs, overlay...)", "A", "a", false},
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
    FoldCase{"vfat (kernel)", "name.", "name", true},                 // trailing dots dropped
    FoldCase{"ntfs-3g", "A", "a", false}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(StoredForm, DropsTrailingDotsOnlyWhereTheVolumeDoes)
{
    EXPECT_EQ(storedForm(row("vfat (kernel)"), "photo.."), "photo");
    EXPECT_EQ(storedForm(row("vfat (kernel)"), "..."), "...");
    EXPECT_EQ(storedForm(row("fusefat"), "photo."), "photo.");
}

} // namespace
} // namespace marv
