#include "batch/StepRepair.h"

#include "batch/BatchJournal.h"
#include "batch/JournalFiles.h"
#include "core/NameDisplay.h"
#include "batch/StepLog.h"
#include "batch/StateOwnership.h"
#include "core/Exception.h"
#include "core/IoErrorTexts.h"
#include "core/RenameOperation.h"
#include "core/DirectoryReader.h"
#include "core/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace marv {

const char* const kTemporaryNameLeft
    = MARV_PHRASE("%1 holds the file that was %2, whose name cannot be given back: %3");
namespace {

// The steps of one rename: a few records of three names each, every name
// within the longest a volume takes (4 KiB of bytes at most), with room to spare.
constexpr std::uint64_t kLongestStepLog = 1024 * 1024;

struct OwnedLog {
    std::string path;
    FileDescriptor fd; // holds the log's lock while the repair runs
    std::vector<LoggedStep> steps;
};

std::string shown(const std::string& name)
{
    return escapeForDisplay(name);
}

// The current directory as the logs name it; from its numbers alone where
// its path cannot be told.
JournalHere whereWeAre(const struct stat& here)
{
    try {
        return journalHere({});
    } catch (const Exception&) {
        JournalHere numbers;
        numbers.directory.device = here.st_dev;
        numbers.directory.inode = here.st_ino;
        numbers.stability = InodeStability::Unstable; // the safe side: the inode proves nothing
        return numbers;
    }
}

// Why a log of version 2 is not of the current directory `here`; empty
// when it is.
std::optional<Phrase> notHere(const std::string& path, const StepLogPlace& place, const JournalHere& here)
{
    if (journalBelongsHere({place.directory, place.volume}, here))
        return std::nullopt;
    if (!place.volume.uuid.empty() && place.volume.uuid != here.volume.uuid) {
        if (here.volume.uuid.empty())
            return Phrase{MARV_PHRASE("the step log %1 is of a folder on another volume (UUID %2; this folder's "
                                      "volume has no UUID that can be read): nothing it records is done here, and it "
                                      "is kept for that volume"),
                          {shown(path), shown(place.volume.uuid)}};
        return Phrase{MARV_PHRASE("the step log %1 is of a folder on another volume (UUID %2; this folder's volume "
                                  "is %3): nothing it records is done here, and it is kept for that volume"),
                      {shown(path), shown(place.volume.uuid), shown(here.volume.uuid)}};
    }
    return Phrase{MARV_PHRASE("the step log %1 is of another folder (%2 on its volume): nothing it records is done "
                              "here, and it is kept"),
                  {shown(path), shown(place.volume.pathFromRoot)}};
}

// The logs of the current directory in `folder` whose owner is gone, each
// still locked by us; problems go to `notes`. Found by the directory's key
// (its volume and, within it, its inode or path: after a remount too), by
// the numbers version 1 named its logs by, and by the numbers a log of
// version 2 was made under, so that the log of another volume that had
// these numbers is told and kept rather than obeyed.
std::vector<OwnedLog> abandonedLogs(const std::string& folder, std::vector<RepairNote>& notes, JournalHere& here)
{
    std::vector<OwnedLog> logs;
    struct stat numbers {};
    if (folder.empty() || ::fstatat(AT_FDCWD, "", &numbers, AT_EMPTY_PATH) != 0)
        return logs;
    if (const StateRefusal refused = checkStateFolder(folder)) {
        notes.push_back({RepairOutcome::Refused, refused.words()});
        return logs;
    }
    Result<DirectoryReader> dir = DirectoryReader::open(folder.c_str());
    if (!dir)
        return logs; // no folder yet: no logs
    constexpr std::string_view kSuffix = ".steps";
    std::vector<std::string> names;
    const Result<void> read = dir->forEach([&](const dirent& entry) {
        const std::string_view name = entry.d_name;
        if (name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix)
            names.emplace_back(name);
    });
    // The logs read before the failure are repaired; the others wait for the next time.
    if (!read)
        notes.push_back({RepairOutcome::LeftAlone,
                         {MARV_PHRASE("the step logs in %1 cannot all be read: %2"),
                          {shown(folder), std::strerror(read.error())}}});
    if (names.empty())
        return logs; // most often: the volume's identity is not even asked
    here = whereWeAre(numbers);
    const std::string byKey = stateKeyFor(here.directory, here.volume, here.stability) + ".";
    const std::string byFirstNumbers = stepLogPrefixFor(folder, numbers.st_dev, numbers.st_ino).substr(folder.size() + 1);
    const std::string byNumbers = ".at-" + std::to_string(numbers.st_dev) + "-" + std::to_string(numbers.st_ino) + ".";
    for (const std::string& name : names) {
        const bool ours = name.starts_with(byKey) || name.starts_with(byFirstNumbers);
        if (!ours && name.find(byNumbers) == std::string::npos)
            continue;
        OwnedLog log;
        log.path = folder + "/" + name;
        StateRefusal refused;
        Result<FileDescriptor> opened = openStateFile(log.path, O_RDONLY, refused);
        if (refused) {
            notes.push_back({RepairOutcome::Refused, refused.words()});
            continue;
        }
        if (!opened)
            continue;
        log.fd = std::move(opened).value();
        if (::flock(log.fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // its process is at work
        // A log holds the steps of one rename at a time: one longer than that
        // could ever be is damage, and is not read into memory.
        struct stat info {};
        if (::fstat(log.fd.get(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > kLongestStepLog) {
            notes.push_back({RepairOutcome::LeftAlone,
                             {MARV_PHRASE("the step log %1 is longer (%2 bytes) than any rename could leave: it is "
                                          "damaged, and kept as it is"),
                              {shown(log.path), std::to_string(info.st_size)}}});
            continue;
        }
        std::string bytes;
        if (const Result<void> logRead = readAll(log.fd.get(), bytes); !logRead) {
            notes.push_back({RepairOutcome::LeftAlone,
                             {MARV_PHRASE("the step log %1 cannot be read: %2"),
                              {shown(log.path), std::strerror(logRead.error())}}});
            continue;
        }
        StepLogContents contents = readStepLog(bytes);
        if (contents.version > kStepLogVersion) {
            notes.push_back({RepairOutcome::LeftAlone,
                             {MARV_PHRASE("the step log %1 was written in format version %2, which this version of "
                                          "marvolettiskand does not read; it is kept"),
                              {shown(log.path), std::to_string(contents.version)}}});
            continue;
        }
        if (contents.version == kStepLogVersion) {
            if (std::optional<Phrase> elsewhere = notHere(log.path, contents.place, here)) {
                notes.push_back({RepairOutcome::LeftAlone, std::move(*elsewhere)});
                continue;
            }
            // Its placeholders' device is the one the volume had then; this
            // is the same volume, under the number it has now.
            for (LoggedStep& step : contents.steps)
                if (step.device == contents.place.directory.device)
                    step.device = numbers.st_dev;
        } else if (!ours) {
            continue;
        }
        log.steps = std::move(contents.steps);
        logs.push_back(std::move(log));
    }
    // The order does not matter (placeholders and links go before any name
    // is given back, and a repair's own renames record no temporary name);
    // a fixed one keeps the notes the same from run to run.
    std::sort(logs.begin(), logs.end(), [](const OwnedLog& a, const OwnedLog& b) { return a.path < b.path; });
    return logs;
}

// The exact spellings of the current directory's entries.
Result<std::unordered_set<std::string>> entriesHere()
{
    std::unordered_set<std::string> names;
    Result<DirectoryReader> dir = DirectoryReader::open(".");
    if (!dir)
        return dir.failure();
    MARV_TRY(dir->forEach([&](const dirent& entry) { names.emplace(entry.d_name); }));
    return names;
}

class Repair {
public:
    // `entries`: the directory's entries as it holds them now.
    Repair(std::vector<RepairNote>& notes, std::unordered_set<std::string> entries, StepRecorder* steps,
           InodeStability stability)
        : m_notes(notes), m_entries(std::move(entries)), m_steps(steps), m_stability(stability)
    {
    }

    // Whether something the logs describe could not be put right now (a
    // removal or a rename the system refused): the logs then stay for the next time.
    [[nodiscard]] bool unfinished() const { return m_unfinished; }

    // Second links and placeholders, the last step of a log first. One pass:
    // going backwards, the latest later step about each placeholder's name
    // is known when its reservation is met.
    void removeLeftovers(const std::vector<LoggedStep>& steps)
    {
        std::unordered_map<std::string_view, bool> inodeRecordedLater; // name -> the next step about it recorded its inode
        for (std::size_t i = steps.size(); i-- > 0;) {
            const LoggedStep& step = steps[i];
            if (step.step == RenameStep::LinkThenUnlink) {
                removeSecondLink(step);
            } else if (step.step == RenameStep::NameReserved) {
                removePlaceholder(step, PlaceholderProof::RecordedInode);
                inodeRecordedLater[step.to] = true;
            } else if (step.step == RenameStep::ReserveName) {
                const auto later = inodeRecordedLater.find(step.to);
                if (later == inodeRecordedLater.end() || !later->second)
                    removePlaceholder(step, PlaceholderProof::MadeAfterRecord);
                inodeRecordedLater[step.to] = false;
            }
        }
    }

    void giveNamesBack(const std::vector<LoggedStep>& steps)
    {
        for (std::size_t i = steps.size(); i-- > 0;) {
            const LoggedStep& step = steps[i];
            if (step.step != RenameStep::ViaTemporaryName || !isEntry(step.temporary))
                continue;
            RenameContext context(m_steps); // records this rename's own steps
            const RenameResult back = renameEntry(step.temporary, step.from, &context);
            if (back.ok()) {
                m_entries.erase(step.temporary);
                m_entries.insert(step.from);
                note(RepairOutcome::Repaired,
                     {MARV_PHRASE("gave %1 its name back: %2"), {shown(step.temporary), shown(step.from)}});
            } else {
                m_unfinished = true;
                note(RepairOutcome::LeftAlone,
                     {kTemporaryNameLeft,
                      {shown(step.temporary), shown(step.from), displayText(ioErrorText(back.code))}});
            }
        }
    }

private:
    enum class PlaceholderProof { RecordedInode, MadeAfterRecord };

    // How much earlier than the record a placeholder made after it may be
    // stamped. FAT keeps modification times to 2 seconds, rounded down; and
    // a driver that stamps files with time() reads the kernel's coarse clock,
    // up to a tick behind the one the record was stamped with: fusefat
    // stamped a file made 1.4 ms after a record at an even second 2 seconds
    // before it. A second more covers both.
    static constexpr std::int64_t kCoarsestClock = 3'000'000'000;

    bool isEntry(const std::string& name) const { return m_entries.count(name) != 0; }

    static bool look(const std::string& name, struct stat& info)
    {
        return ::fstatat(AT_FDCWD, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

    void removeSecondLink(const LoggedStep& step)
    {
        if (!isEntry(step.from) || !isEntry(step.to) || step.from == step.to)
            return; // the link was not made, or the unlink that followed it was
        struct stat from {};
        struct stat to {};
        if (!look(step.from, from) || !look(step.to, to))
            return;
        if (from.st_dev != to.st_dev || from.st_ino != to.st_ino || to.st_nlink < 2) {
            note(RepairOutcome::LeftAlone,
                 {MARV_PHRASE("%1 is not a second name of %2 as an interrupted rename left it; both are kept"),
                  {shown(step.to), shown(step.from)}});
            return;
        }
        if (::unlinkat(AT_FDCWD, step.to.c_str(), 0) != 0) {
            m_unfinished = true;
            note(RepairOutcome::LeftAlone, {MARV_PHRASE("the second name %1 of %2 cannot be removed: %3"),
                                            {shown(step.to), shown(step.from), std::strerror(errno)}});
            return;
        }
        m_entries.erase(step.to);
        note(RepairOutcome::Repaired, {MARV_PHRASE("removed the second name %1 of %2, left by an interrupted rename"),
                                       {shown(step.to), shown(step.from)}});
    }

    void removePlaceholder(const LoggedStep& step, PlaceholderProof proof)
    {
        if (!isEntry(step.to))
            return; // never made, or already given back
        struct stat there {};
        if (!look(step.to, there))
            return;
        const bool emptyFile = S_ISREG(there.st_mode) && there.st_size == 0;
        bool ours = false;
        // Where the volume keeps no inode numbers (fusefat gives a file
        // another at each look-up), the recorded one proves nothing: the
        // placeholder is told by what the volume does keep, as where the
        // kill came before its inode was recorded.
        if (proof == PlaceholderProof::RecordedInode && m_stability == InodeStability::Unstable)
            proof = PlaceholderProof::MadeAfterRecord;
        if (proof == PlaceholderProof::RecordedInode) {
            ours = emptyFile && static_cast<std::uint64_t>(there.st_dev) == step.device
                   && static_cast<std::uint64_t>(there.st_ino) == step.inode;
        } else {
            // Made no earlier than the record, with the file beside it still
            // under its own name, so that the rename over it never came: the
            // kill fell between making it and recording its inode.
            struct stat file {};
            const std::int64_t madeAt = std::int64_t(there.st_mtim.tv_sec) * 1'000'000'000 + there.st_mtim.tv_nsec;
            const bool fileBeside = isEntry(step.from) && step.from != step.to && look(step.from, file)
                                    && (file.st_dev != there.st_dev || file.st_ino != there.st_ino);
            const bool madeSince = madeAt >= step.recordedAt - kCoarsestClock;
            ours = emptyFile && madeSince && fileBeside;
            if (!ours) {
                // Written into since it was made: whoever wrote it keeps it,
                // and is told; the log stays, since what it records is not
                // all put right.
                if (fileBeside && madeSince && S_ISREG(there.st_mode) && there.st_size > 0) {
                    m_unfinished = true;
                    note(RepairOutcome::LeftAlone,
                         {MARV_PHRASE("%1 was the empty file an interrupted rename of %2 made, but has been written "
                                      "to since; it is kept"),
                          {shown(step.to), shown(step.from)}});
                }
                return; // else most likely someone's empty file, which the step found in its way
            }
        }
        if (!ours) {
            // After the rename over it, the name holds the file: nothing to say.
            if (isEntry(step.from) && step.from != step.to && emptyFile)
                note(RepairOutcome::LeftAlone,
                     {MARV_PHRASE("%1 is not the empty file an interrupted rename of %2 made; it is kept"),
                      {shown(step.to), shown(step.from)}});
            return;
        }
        if (::unlinkat(AT_FDCWD, step.to.c_str(), 0) != 0) {
            m_unfinished = true;
            note(RepairOutcome::LeftAlone, {MARV_PHRASE("the empty file %1 cannot be removed: %2"),
                                            {shown(step.to), std::strerror(errno)}});
            return;
        }
        m_entries.erase(step.to);
        note(RepairOutcome::Repaired, {MARV_PHRASE("removed the empty file %1 left by an interrupted rename of %2"),
                                       {shown(step.to), shown(step.from)}});
    }

    void note(RepairOutcome outcome, Phrase words) { m_notes.push_back({outcome, std::move(words)}); }

    std::vector<RepairNote>& m_notes;
    std::unordered_set<std::string> m_entries;
    StepRecorder* m_steps;
    InodeStability m_stability;
    bool m_unfinished = false;
};

} // namespace

bool anyRefused(const std::vector<RepairNote>& notes)
{
    return std::any_of(notes.begin(), notes.end(),
                       [](const RepairNote& note) { return note.outcome == RepairOutcome::Refused; });
}

std::vector<RepairNote> stateRefusals(const std::string& folder)
{
    std::vector<RepairNote> notes;
    JournalHere here;
    static_cast<void>(abandonedLogs(folder, notes, here));
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [](const RepairNote& note) { return note.outcome != RepairOutcome::Refused; }),
                notes.end());
    return notes;
}

std::vector<RepairNote> repairInterruptedRenames(const std::string& folder, StepRecorder* steps)
{
    std::vector<RepairNote> notes;
    JournalHere here;
    std::vector<OwnedLog> logs = abandonedLogs(folder, notes, here);
    // One log planted among ours could describe anything: none is obeyed.
    if (logs.empty() || anyRefused(notes))
        return notes;
    bool anySteps = false;
    for (const OwnedLog& log : logs)
        anySteps = anySteps || !log.steps.empty();
    if (anySteps) {
        // Without the directory's entries nothing can be matched against the
        // records: the logs stay for the next time.
        Result<std::unordered_set<std::string>> entries = entriesHere();
        if (!entries) {
            notes.push_back({RepairOutcome::LeftAlone,
                             {MARV_PHRASE("the folder cannot be read, so what interrupted renames left in it is left "
                                          "as it is: %1"),
                              {std::strerror(entries.error())}}});
            return notes;
        }
        Repair repair(notes, std::move(entries).value(), steps, here.stability);
        for (const OwnedLog& log : logs)
            repair.removeLeftovers(log.steps);
        for (const OwnedLog& log : logs)
            repair.giveNamesBack(log.steps);
        // A log goes only once nothing it describes is left to put right.
        if (repair.unfinished())
            return notes;
    }
    for (OwnedLog& log : logs) {
        ::unlink(log.path.c_str());
        log.fd.reset();
    }
    return notes;
}

} // namespace marv
