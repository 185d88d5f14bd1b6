// The shapes every system call below the window and the command line gives
// back: a result that is never a success by accident, one owner per
// descriptor, and the one directory reader, which tells a failed read from
// the end of the directory.
#include "core/DirectoryReader.h"
#include "core/FileDescriptor.h"
#include "core/Result.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

using marv::DirectoryReader;
using marv::Errno;
using marv::FileDescriptor;
using marv::Result;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

Result<int> half(int value)
{
    if (value % 2 != 0)
        return Errno(EINVAL);
    return value / 2;
}

Result<void> quarter(int value, int& out)
{
    const Result<int> first = half(value);
    if (!first)
        return first.failure();
    const Result<int> second = half(first.value());
    MARV_TRY(second);
    out = second.value();
    return {};
}

TEST(SystemResult, CarriesTheValueOrTheErrno)
{
    int out = 0;
    EXPECT_TRUE(quarter(12, out).ok());
    EXPECT_EQ(out, 3);
    const Result<void> failed = quarter(6, out); // 6 -> 3, which is odd
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), EINVAL);
}

TEST(SystemResult, AFailureWithoutAnErrnoIsStillAFailure)
{
    // A call that failed and left errno at 0 must not read as a success.
    const Result<int> failed = Errno(0);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), EIO);
}

TEST(FileDescriptorOwner, ClosesOnceWhereverItWasMoved)
{
    static_assert(!std::is_copy_constructible_v<FileDescriptor> && !std::is_copy_assignable_v<FileDescriptor>,
                  "two owners of one descriptor would close it twice");
    int fd = -1;
    {
        FileDescriptor first(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        fd = first.get();
        ASSERT_TRUE(isOpen(fd));
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first.valid());
        FileDescriptor third;
        third = std::move(second);
        EXPECT_TRUE(isOpen(fd));
        EXPECT_EQ(third.get(), fd);
    }
    EXPECT_FALSE(isOpen(fd));
}

TEST(FileDescriptorOwner, AssigningOverAnOwnerClosesWhatItHeld)
{
    FileDescriptor owner(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int before = owner.get();
    owner = FileDescriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new one was open before the old one closed: another number.
    ASSERT_NE(before, owner.get());
    EXPECT_FALSE(isOpen(before));
    EXPECT_TRUE(isOpen(owner.get()));
}

TEST(FileDescriptorOwner, OpenFileTellsWhyItCouldNot)
{
    const Result<FileDescriptor> missing = marv::openFile(AT_FDCWD, "/no/such/file/here", O_RDONLY);
    EXPECT_EQ(missing.error(), ENOENT);
}

std::vector<std::string> namesRead(DirectoryReader& reader)
{
    std::vector<std::string> names;
    const Result<void> read = reader.forEach([&](const dirent& entry) { names.emplace_back(entry.d_name); });
    EXPECT_TRUE(read.ok()) << read.error();
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DirectoryReading, ReadsEveryEntryAndClosesAfterwards)
{
    marv::test::ScratchDirectory dir;
    dir.files({"a", "b.txt", ".hidden"});
    int fd = -1;
    {
        Result<DirectoryReader> reader = DirectoryReader::open(dir.path().c_str());
        ASSERT_TRUE(reader.ok()) << reader.error();
        fd = reader->fd();
        EXPECT_EQ(namesRead(reader.value()), (std::vector<std::string>{".", "..", ".hidden", "a", "b.txt"}));
        DirectoryReader movedTo = std::move(reader).value();
        EXPECT_TRUE(isOpen(fd));
    }
    EXPECT_FALSE(isOpen(fd));
}

TEST(DirectoryReading, StopsWhereTheCallerSays)
{
    marv::test::ScratchDirectory dir;
    dir.files({"a", "b", "c"});
    Result<DirectoryReader> reader = DirectoryReader::open(dir.path().c_str());
    ASSERT_TRUE(reader.ok());
    int seen = 0;
    EXPECT_TRUE(reader->forEach([&](const dirent&) { return ++seen < 2; }).ok());
    EXPECT_EQ(seen, 2);
}

struct OpenFailure {
    const char* what;
    const char* path; // below the scratch directory
    int expected;
};

void PrintTo(const OpenFailure& c, std::ostream* out) { *out << c.what; }

class DirectoryReadingFails : public testing::TestWithParam<OpenFailure> { };

TEST_P(DirectoryReadingFails, WithTheSystemsReason)
{
    marv::test::ScratchDirectory dir;
    dir.file("plain");
    const Result<DirectoryReader> reader = DirectoryReader::open((dir / GetParam().path).c_str());
    EXPECT_EQ(reader.error(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryReadingFails, testing::Values(
    OpenFailure{"missing", "missing", ENOENT},
    OpenFailure{"a file", "plain", ENOTDIR}));

TEST(DirectoryReading, AReadThatFailsIsNoEndOfTheDirectory)
{
    // A descriptor that may look a directory up but not read it: the
    // stream opens, and the first read fails (EBADF). A loop that took
    // nullptr for the end would see an empty directory.
    marv::test::ScratchDirectory dir;
    dir.file("a");
    FileDescriptor pathOnly(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(pathOnly.valid());
    Result<DirectoryReader> reader = DirectoryReader::adopt(std::move(pathOnly));
    if (!reader)
        GTEST_SKIP() << "this C library refuses such a stream (" << reader.error() << ")";
    int entries = 0;
    const Result<void> read = reader->forEach([&](const dirent&) { ++entries; });
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.error(), EBADF);
    EXPECT_EQ(entries, 0);
    Result<DirectoryReader> again
        = DirectoryReader::adopt(FileDescriptor(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->next().error(), EBADF);
}

} // namespace
