// The shared statx questions: every answer is what one statx call on that
// name gives, whatever the size of the question (asked at once, or cut in
// parts for the helpers), with no helper at all, and with several questions
// of one pool outstanding and waited for in any order; a failed call keeps
// its errno value.
#include "sys/StatxBatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marv {
namespace {

// A directory of files "f<n>" (every third one's mode 0600, so that the
// answers differ), a symbolic link "link" and a directory "sub"; the names
// asked about repeat those and add missing ones ("gone<n>").
class StatxBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = m_scratch / ("f" + std::to_string(i));
            test::writeFile(path, "");
            if (i % 3 == 0) {
                ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            }
        }
        ASSERT_EQ(::symlink("f0", (m_scratch / "link").c_str()), 0);
        ASSERT_EQ(::mkdir((m_scratch / "sub").c_str(), 0700), 0);
        m_directory = ::open(m_scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(m_directory, 0);
    }
    void TearDown() override { ::close(m_directory); }

    // `count` names to ask about: mostly files, now and then the link, the
    // folder or a missing name.
    std::vector<std::string> namesToAsk(std::size_t count, std::size_t salt = 0) const
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t n = i + salt;
            names.push_back(n % 97 == 5 ? "gone" + std::to_string(n)
                            : n % 89 == 7 ? std::string("link")
                            : n % 83 == 3 ? std::string("sub")
                                          : "f" + std::to_string(n % kFiles));
        }
        return names;
    }

    static std::vector<const char*> pointersTo(const std::vector<std::string>& names)
    {
        std::vector<const char*> pointers;
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        return pointers;
    }

    // What each answer should be: one plain call on the same name.
    void expectPlainAnswers(const std::vector<std::string>& names, const std::vector<StatxAnswer>& answers) const
    {
        ASSERT_EQ(answers.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            struct statx info {};
            const int error
                = ::statx(m_directory, names[i].c_str(), AT_SYMLINK_NOFOLLOW, STATX_UID | STATX_MODE, &info) == 0 ? 0
                                                                                                               : errno;
            SCOPED_TRACE(names[i] + " at " + std::to_string(i));
            EXPECT_EQ(answers[i].error, error);
            if (error != 0)
                continue;
            EXPECT_EQ(answers[i].uid, info.stx_uid);
            EXPECT_EQ(answers[i].attributes, info.stx_attributes);
            EXPECT_EQ(answers[i].attributesMask, info.stx_attributes_mask);
        }
    }

    static constexpr int kFiles = 700;
    test::ScratchDirectory m_scratch;
    int m_directory = -1;
};

TEST_F(StatxBatchTest, EachAnswerIsThePlainCallsWhateverTheSizeAndTheHelpers)
{
    // Sizes around the point where a question is shared and around its parts' size.
    for (const unsigned helpers : {0u, 1u, 3u, 7u}) {
        StatxBatch batch(m_directory, helpers);
        for (const std::size_t count : {0, 1, 63, 64, 65, 511, 512, 513, 4096, 5001}) {
            SCOPED_TRACE(std::to_string(count) + " names, " + std::to_string(helpers) + " helpers");
            const std::vector<std::string> names = namesToAsk(count, count);
            std::vector<StatxAnswer> answers(names.size(), StatxAnswer{-1, 1, 1, 1});
            batch.ask(pointersTo(names), AT_SYMLINK_NOFOLLOW, STATX_UID, answers);
            expectPlainAnswers(names, answers);
        }
    }
}

TEST_F(StatxBatchTest, QuestionsOutstandingTogetherAreEachAnsweredWhicheverIsWaitedForFirst)
{
    StatxBatch batch(m_directory);
    constexpr std::size_t kQuestions = 6;
    std::vector<std::vector<std::string>> names;
    std::vector<std::vector<const char*>> pointers;
    std::vector<std::vector<StatxAnswer>> answers;
    for (std::size_t q = 0; q < kQuestions; ++q) {
        names.push_back(namesToAsk(600 + 700 * q, q));
        pointers.push_back(pointersTo(names.back()));
        answers.emplace_back(names.back().size(), StatxAnswer{-1, 1, 1, 1});
    }
    std::vector<StatxBatch::Question> questions;
    for (std::size_t q = 0; q < kQuestions; ++q)
        questions.push_back(batch.start(pointers[q], AT_SYMLINK_NOFOLLOW, STATX_UID, answers[q]));
    // The last one first: the earlier ones are answered meanwhile or by this thread.
    for (std::size_t q = kQuestions; q-- > 0;) {
        questions[q].wait();
        expectPlainAnswers(names[q], answers[q]);
    }
    // A question dropped unanswered is waited for: its answers are whole.
    std::vector<StatxAnswer> dropped(names[0].size(), StatxAnswer{-1, 1, 1, 1});
    { StatxBatch::Question question = batch.start(pointers[0], AT_SYMLINK_NOFOLLOW, STATX_UID, dropped); }
    expectPlainAnswers(names[0], dropped);
}

TEST_F(StatxBatchTest, WorkOfManyQuestionsRunsEachPartOnceThroughTheDirectory)
{
    // Many small questions at once, as the listing sends them, and large ones.
    for (const unsigned helpers : {0u, 2u, 7u}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers");
        StatxBatch batch(m_directory, helpers);
        constexpr std::size_t kQuestions = 40;
        std::vector<std::vector<std::atomic<int>>> runs;
        for (std::size_t q = 0; q < kQuestions; ++q)
            runs.emplace_back(q % 3 == 0 ? 100 : 1);
        std::atomic<int> wrongDirectory{0};
        std::vector<StatxBatch::Question> questions;
        for (std::size_t q = 0; q < kQuestions; ++q)
            questions.push_back(batch.startParts(runs[q].size(), [&, q](std::size_t part, int at) {
                runs[q][part].fetch_add(1);
                struct statx info {};
                if (::statx(at, "f1", AT_SYMLINK_NOFOLLOW, STATX_UID, &info) != 0)
                    wrongDirectory.fetch_add(1);
            }));
        for (StatxBatch::Question& question : questions)
            question.wait();
        for (std::size_t q = 0; q < kQuestions; ++q)
            for (std::size_t part = 0; part < runs[q].size(); ++part)
                EXPECT_EQ(runs[q][part].load(), 1) << "question " << q << ", part " << part;
        EXPECT_EQ(wrongDirectory.load(), 0);
    }
}

} // namespace
} // namespace marv
