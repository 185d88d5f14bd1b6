/*
 * Makes a scratch directory the current one, records and runs rename batches there, and turns
 * plans and results into short text for comparison. enter() must come first: path(), makeFiles()
 * and tree() dereference the directory it creates, and listing and renaming work on the current
 * directory it sets. A failed rename comes back as a code or a shorter count, while other
 * exceptions reach the test.
 */
#include "journal_fixture.h"

#include "core/Exception.h"
#include "listing/Listing.h"

namespace marv::test {

void BatchDirectoryTest::enter(const std::string& parent)
{
    if (parent.empty())
        dir.emplace();
    else
        dir.emplace(parent);
    inside.emplace(dir->path());
}

// The order matters: the current directory is left before the scratch tree it lies in is removed.
// Resetting an empty optional does nothing, so this also works before enter() or twice.
void BatchDirectoryTest::TearDown()
{
    inside.reset();
    dir.reset();
}

void BatchDirectoryTest::makeFiles(const Names& names) const
{
    for (const std::string& name : names)
        writeFile(path(name), name);
}

std::string BatchDirectoryTest::tree() const
{
    return describeDirectory(dir->path());
}

Names listedHere()
{
    NameList names;
    listCurrentDirectoryInto(names, {"*"});
    return names.toStrings();
}

BatchRecord BatchDirectoryTest::record(const Names& names, const RenameRequest& request)
{
    return recordBatch(NameList::of(names), request);
}

int BatchDirectoryTest::run(const Names& names, const RenameRequest& request)
{
    try {
        renameRun(NameList::of(names), request, [] { });
    } catch (const EInOutError& error) {
        return error.code();
    }
    return 0;
}

// A count beyond the batch is cut to its size: 5 asked of 3 pairs gives at most 3. A failed rename
// isn't counted, so the result is also the index of the pair that failed.
std::size_t BatchDirectoryTest::applyPrefix(const BatchRecord& record, std::size_t count)
{
    std::size_t done = 0;
    for (; done < count && done < record.pairs.size(); ++done) {
        if (!renameEntry(std::string(record.pairs[done].listedName), std::string(record.pairs[done].newName)).ok())
            break;
    }
    return done;
}

const char* nameOf(UndoStop why)
{
    switch (why) {
    case UndoStop::OldNameTaken:
        return "OldNameTaken";
    case UndoStop::FileReplaced:
        return "FileReplaced";
    case UndoStop::FileGone:
        return "FileGone";
    case UndoStop::RenameFailed:
        return "RenameFailed";
    case UndoStop::OtherDirectory:
        return "OtherDirectory";
    }
    return "?";
}

const char* nameOf(InodeStability stability)
{
    return stability == InodeStability::Stable ? "Stable" : "Unstable";
}

namespace {

std::string describe(const UndoFailure& failure)
{
    return std::string(nameOf(failure.why)) + " " + failure.toName + " " + std::to_string(failure.result.code);
}

} // namespace

std::string describe(const UndoPlan& plan)
{
    std::string text;
    for (const UndoStep step : plan.steps())
        text += (text.empty() ? "" : " ") + std::string(step.toName) + "<-" + std::string(step.fromName);
    if (plan.stop)
        text += " | " + describe(*plan.stop);
    return text;
}

std::string describe(const UndoResult& result)
{
    std::string text = "undone=" + std::to_string(result.undone);
    if (result.failure)
        text += " | " + describe(*result.failure);
    return text;
}

} // namespace marv::test
