// Case-only renames on real volumes that ignore letter case: an exfat and a
// vfat volume, each made and mounted in a private mount namespace by
// case_volume.sh, which runs core_volume_checks on it.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace marv {
namespace {

struct VolumeKind {
    const char* name;
};

void PrintTo(const VolumeKind& k, std::ostream* os) { *os << k.name; }

class CaseInsensitiveVolume : public ::testing::TestWithParam<VolumeKind> { };

TEST_P(CaseInsensitiveVolume, PassesTheVolumeTests)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a " << GetParam().name << " volume needs root";
    if (!test::onPath("unshare"))
        GTEST_SKIP() << "unshare is not installed (apt-get install util-linux)";
    // fusefat takes no names beyond ASCII.
    const std::string filter = GetParam().name == std::string("vfat") ? "--gtest_filter=-*utf8*" : "--gtest_filter=*";
    const test::ProcessResult result =
        test::runProcess({"unshare", "-m", "bash", std::string(MARV_CORE_TEST_DIR) + "/case_volume.sh",
                          GetParam().name, MARV_VOLUME_CHECKS, filter});
    if (result.exitCode == 77)
        GTEST_SKIP() << "cannot mount a " << GetParam().name << " volume here: " << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("SKIPPED"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Fuse, CaseInsensitiveVolume, ::testing::Values(VolumeKind{"exfat"}, VolumeKind{"vfat"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace marv
