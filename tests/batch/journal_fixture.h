// Directories for the batch journal's and the undo's tests: a scratch tree
// made the current directory, files whose content is their first name (so
// that the tree shows which file bears which name), a batch recorded and run
// in it, and short descriptions of plans and results to compare with.
#pragma once

#include "batch/BatchRecord.h"
#include "batch/BatchUndo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marv::test {

using Names = std::vector<std::string>;

class BatchDirectoryTest : public ::testing::Test {
protected:
    // Under $TMPDIR, or under `parent` for a mounted volume.
    void enter(const std::string& parent = {});
    void TearDown() override;

    // Each with its own name as content.
    void makeFiles(const Names& names) const;
    // name=content for every entry, sorted by bytes.
    std::string tree() const;
    std::string path(const std::string& name) const { return dir->path() + "/" + name; }

    // The batch the run is about to do, and the run itself; 0 or the code it failed with.
    static BatchRecord record(const Names& names, const RenameRequest& request);
    static int run(const Names& names, const RenameRequest& request);
    // The first `count` renames of the batch with the rename operation, as a
    // run killed before its next rename leaves them; stops at a failure and
    // returns how many were done.
    static std::size_t applyPrefix(const BatchRecord& record, std::size_t count);

    std::optional<ScratchDirectory> dir;
    std::optional<CurrentDirectoryScope> inside;
};

// The current directory's names as the command line lists them with the mask "*".
Names listedHere();

// "to<-from to<-from ..." and, after a "|", the stop: "OldNameTaken a2 183".
std::string describe(const UndoPlan& plan);
// "undone=N" and the failure as above.
std::string describe(const UndoResult& result);
const char* nameOf(UndoStop why);
const char* nameOf(InodeStability stability);

// Hears the renames and the failure of an undo, in the plan's notation.
class UndoRecorder : public RenameObserver {
public:
    void renamed(const std::string& from, const std::string& to) override { steps += (steps.empty() ? "" : " ") + to + "<-" + from; }
    void failed(const std::string& from, const std::string& to, const RenameResult& result) override
    {
        failure = to + "<-" + from + " " + std::to_string(result.code);
    }
    std::string steps;
    std::string failure;
};

} // namespace marv::test
