/*
 * Checks, mostly by tables of expected values, the path from an errno value to what a user reads:
 * messageCodeFromErrno gives a message code, ioErrorText its text, and displayText adds the
 * closing period where one is due. The exceptions carry the code and the text without that period.
 * Codes that have no wording read "I/O error " and their number, which the errno tests use to tell
 * the two sorts apart. The tests share no state, so their order does not matter.
 */
#include "core/Exception.h"
#include "core/IoErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace marv {
namespace {

// `text` is the bare form, which the exception carries too; `shown` is that form after
// displayText.
struct TextCase {
    std::int32_t code;
    const char* text;
    const char* shown;
};

class IoErrorText : public ::testing::TestWithParam<TextCase> { };

TEST_P(IoErrorText, IsTheTableTextShownWithItsPeriod)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(ioErrorText(c.code), c.text);
    EXPECT_EQ(displayText(ioErrorText(c.code)), c.shown);
    const EInOutError error(c.code);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.message(), c.text);
    EXPECT_STREQ(error.what(), c.text);
}

// The worded codes come first, then those that fall back to their number. Zero, a negative code
// and both ends of the 32-bit range are among these, so the sign and all ten digits must survive
// the formatting.
INSTANTIATE_TEST_SUITE_P(Table, IoErrorText, ::testing::Values(
    TextCase{2, "File not found", "File not found."},
    TextCase{3, "Invalid filename", "Invalid filename."},
    TextCase{4, "Too many open files", "Too many open files."},
    TextCase{5, "File access denied", "File access denied."},
    TextCase{100, "Read beyond end of file", "Read beyond end of file."},
    TextCase{101, "Disk full", "Disk full."},
    TextCase{106, "Invalid numeric input", "Invalid numeric input."},
    TextCase{32, "I/O error 32", "I/O error 32."},
    TextCase{183, "I/O error 183", "I/O error 183."},
    TextCase{0, "I/O error 0", "I/O error 0."},
    TextCase{1, "I/O error 1", "I/O error 1."},
    TextCase{-22, "I/O error -22", "I/O error -22."},
    TextCase{INT32_MIN, "I/O error -2147483648", "I/O error -2147483648."},
    TextCase{INT32_MAX, "I/O error 2147483647", "I/O error 2147483647."}));

struct DisplayCase {
    std::string message;
    std::string shown;
};

// The quotes make an empty message or a trailing space visible in a failure report.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << '"' << c.message << '"'; }

class DisplayText : public ::testing::TestWithParam<DisplayCase> { };

TEST_P(DisplayText, AddsAPeriodAfterBytesAbove46)
{
    EXPECT_EQ(displayText(GetParam().message), GetParam().shown);
}

// The value of the last byte alone decides, not whether it is punctuation: ':' is 58 and gets a
// period, '!' is 33 and gets none. The high-byte row needs an unsigned comparison, since 0xA9 in a
// signed char is negative and would count as below 46. An empty message has no last byte and stays
// empty.
INSTANTIATE_TEST_SUITE_P(LastByte, DisplayText, ::testing::Values(
    DisplayCase{"", ""},
    DisplayCase{"Done.", "Done."},         // 46 itself: no second period
    DisplayCase{"Stop!", "Stop!"},
    DisplayCase{"Why (see log)", "Why (see log)"}, // ')' is 41
    DisplayCase{"trailing ", "trailing "},
    DisplayCase{"a-", "a-"},               // 45
    DisplayCase{"a/", "a/."},              // 47
    DisplayCase{"code 0", "code 0."},
    DisplayCase{"end:", "end:."},
    DisplayCase{"caf\xC3\xA9", "caf\xC3\xA9."}, // high bytes count as above 46
    DisplayCase{std::string("x\x01"), std::string("x\x01")}));

struct ErrnoCase {
    int errnoValue;
    std::int32_t code;
};

class ErrnoMapping : public ::testing::TestWithParam<ErrnoCase> { };

TEST_P(ErrnoMapping, GivesTheMessageCode)
{
    EXPECT_EQ(messageCodeFromErrno(GetParam().errnoValue), GetParam().code) << std::strerror(GetParam().errnoValue);
}

// Several errno values may share a code, as EMFILE and ENFILE do. ENOSPC gives 112 and not 101, so
// it reads "I/O error 112" rather than "Disk full".
INSTANTIATE_TEST_SUITE_P(Table, ErrnoMapping, ::testing::Values(
    ErrnoCase{ENOENT, 2}, ErrnoCase{ENOTDIR, 3}, ErrnoCase{EMFILE, 4}, ErrnoCase{ENFILE, 4},
    ErrnoCase{EACCES, 5}, ErrnoCase{EPERM, 5}, ErrnoCase{EEXIST, 183}, ErrnoCase{ENAMETOOLONG, 206},
    ErrnoCase{EROFS, 19}, ErrnoCase{ENOSPC, 112}, ErrnoCase{EXDEV, 17}, ErrnoCase{EBUSY, 32},
    ErrnoCase{EIO, 1117}, ErrnoCase{ELOOP, 1921}, ErrnoCase{EINVAL, 87}, ErrnoCase{ENOTEMPTY, 145},
    ErrnoCase{EISDIR, 336}, ErrnoCase{EDQUOT, 1295}, ErrnoCase{0, 0}));

// Only the errno values that mean what a text says may land on it: no other
// one may read "File not found", "Disk full", ...
TEST(ErrnoMapping, NoOtherErrnoReachesATextOfTheTable)
{
    // The errno values that the table above maps to the worded codes 2 to 5.
    const std::set<int> meantForText{ENOENT, ENOTDIR, EMFILE, ENFILE, EACCES, EPERM};
    for (int e = 1; e < 4096; ++e) {
        if (meantForText.count(e))
            continue;
        const std::string text = ioErrorText(messageCodeFromErrno(e));
        // A result of 0 from rfind with start 0 means that the text begins with the prefix.
        EXPECT_EQ(text.rfind("I/O error ", 0), 0u) << "errno " << e << " (" << std::strerror(e) << ") reads \"" << text
                                                  << '"';
    }
    // EIO is 5 on Linux, the number of the code for "File access denied": an errno passed on
    // unmapped would get that text.
    EXPECT_NE(ioErrorText(messageCodeFromErrno(EIO)), "File access denied");
}

TEST(ErrnoMapping, UnknownErrnoStaysRecognisable)
{
    // An errno without a mapping is negated, which keeps its number readable and apart from the
    // positive codes.
    EXPECT_EQ(messageCodeFromErrno(4000), -4000);
    EXPECT_EQ(ioErrorText(messageCodeFromErrno(4000)), "I/O error -4000");
}

TEST(Exceptions, CarryMessageCodeAndClassName)
{
    try {
        raiseInOutErrorFromErrno(ENOENT);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "File not found");
        EXPECT_STREQ(error.className(), "EInOutError");
        // The pointer cast gives null for another type and ends the test here, so the reference
        // cast below cannot throw.
        ASSERT_NE(dynamic_cast<const EInOutError*>(&error), nullptr);
        EXPECT_EQ(dynamic_cast<const EInOutError&>(error).code(), 2);
    }
    // Any code, in the table or not, carries its own text.
    for (const std::int32_t code : {32, 1234}) {
        const EInOutError fromCode(code);
        EXPECT_EQ(fromCode.message(), ioErrorText(code)) << code;
        EXPECT_EQ(fromCode.code(), code);
    }
    EXPECT_EQ(EOutOfResources().message(), "Unable to insert a line");
    EXPECT_STREQ(EOutOfResources().className(), "EOutOfResources");
}

} // namespace
} // namespace marv
