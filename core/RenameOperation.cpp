// How one rename is carried out, by case:
//  - A new name that is empty, ".", "..", or holds "/" or a NUL byte fails
//    with "Invalid filename" before any system call; so does such a listed
//    name. This keeps every rename inside the current directory.
//  - The same bytes: nothing to rename. It succeeds when the file is there
//    and fails with "File not found" when it is not. (Renaming a name onto
//    itself with RENAME_NOREPLACE would report EEXIST.)
//  - Otherwise renameat2(RENAME_NOREPLACE): the kernel refuses atomically when
//    the new name is taken. File systems that refuse the flag (EINVAL: FUSE
//    exfat, fusefat, ntfs-3g, NFS) get link(old, new) + unlink(old). That is
//    no-replace (link never replaces) but not atomic: between the two steps
//    the file bears both names (should the old name then refuse to go, the
//    new link is taken back while it still is the same file, so the failure
//    leaves the directory as it was). Where links are refused too (EPERM on
//    FAT: the FUSE exfat and FAT drivers), the last resort takes the new name
//    first with an empty file of our own (mknodat S_IFREG, or where a volume
//    makes no file that way O_CREAT | O_EXCL: atomic and no-replace either
//    way; mknodat spares a FUSE volume the flush and release of an open
//    file) and then renames the file over it with a plain rename;
//    between the two steps an empty file stands under the new name beside
//    the file. Taking the name first also asks the volume whether it can
//    hold the name before the file moves: fusefat loses a file whose rename
//    it refuses (a byte FAT does not allow, a name too long). The window left
//    between the two steps is narrower than the usual check-then-rename
//    (lstat(new) == ENOENT, then rename, which coreutils accepts on such
//    volumes): a process that only creates the new name meanwhile is
//    refused; one that removes our empty file and puts one of its own in its
//    place would have that one replaced. A failed rename gives the name back
//    while it still holds our empty file.
//    Both fallbacks tell the process's StepRecorder each step before it is
//    taken (the placeholder's inode once it exists, looked up by its name
//    right after mknodat: should anything but an empty file stand there by
//    then, the step is not taken and the rename fails with "exists"). They do not look first
//    whether the new name is free: a FUSE volume that ignores case answers
//    such a look from a cached entry of another spelling for a while, and
//    the no-replace step itself asks the volume. A process killed between
//    two steps thus leaves a record from which the next batch in the
//    directory, an undo or the window removes what the kill left
//    (batch/StepRepair.h): a second link while both names are the same
//    file, an empty placeholder while it is still ours. A signal that asks
//    the batch to stop never lands between the steps: it is acted on between
//    two renames (core/RenameRun.h).
//  - The volume answers "exists" (EEXIST). On a volume that ignores case
//    that need not be another file, so the exact spellings of the directory
//    decide (inode numbers cannot: the FUSE exfat driver gives one file a
//    different inode number per spelling):
//     - entries spelled exactly like both names: two files, EEXIST;
//     - an entry spelled exactly like the new name, none like the listed one:
//       the listed name found the file by its folded spelling. It is the same
//       file, already bearing exactly the new name (a name listed twice whose
//       first entry changed its case), when this batch itself gave it the new
//       name or the two names differ in A-Z only (which every volume that
//       ignores case folds); the rename succeeds and changes nothing.
//       Otherwise it is another file: EEXIST;
//     - an entry spelled exactly like the listed name, none like the new one:
//       the volume folds the new name onto an entry of its own, which is the
//       listed file when only the letter case changes (A-Z or beyond). The
//       file goes via a unique temporary name in the same directory, each step
//       no-replace; when the second step fails (the new name is another
//       file's after all) the first is undone, and should the undo fail too,
//       the result names the temporary name the file now bears. The temporary
//       name is one the file list shows and that tells what the file was
//       (temporaryNameFor), and it is recorded before the first step, so that
//       a file stranded there by a kill is found by a person and given its
//       listed name back by the repair. A plain rename of the listed name
//       onto the new spelling, which these volumes take as a change of case,
//       would be one step instead of two, but is not safe: the FUSE library
//       under exfat-fuse and fusefat (libfuse's high-level API, unless
//       mounted hard_remove) first hides a rename's target that some process
//       holds open, renaming it to ".fuse_hidden..." and removing it at the
//       last close. With the file held open by the new spelling that target
//       is the file itself: the rename then fails with "File not found" and
//       the file goes when its holder closes it (fusefat's daemon hangs on
//       it instead). Through the temporary name what it hides is the empty
//       placeholder. It succeeds only when an entry
//       spelled exactly like the new name is there at the end; a check that
//       cannot be made (EMFILE, say) leaves it a success: the file was renamed;
//     - neither: the listed name is gone (ENOENT), as on any other volume.
//    Without a RenameContext each such rename reads the directory once
//    before and once after. With one, the batch reads it once, keeps the view
//    up to date with its own renames, checks the spelling the volume kept by
//    a full read the first time only (a volume that keeps the spelling asked
//    for keeps it for every name), and afterwards takes the second step's
//    success for the answer: linear in the batch, where reading the directory
//    per rename made lower-casing a big folder quadratic. Once it has seen
//    that, an A-Z case change goes through the temporary name without the
//    attempt that would answer "exists", and without a stat of "." (a
//    context serves one directory): on exfat-fuse a case change then costs
//    two placeholders and two renames, 13 requests to the daemon where it
//    took 19, and four records to the step log where it took five (the record
//    of the temporary name goes in one write with the first step's; the step
//    log writes two of them where the volume keeps no inode numbers).
//  - Within a batch (with a RenameContext) a volume that refused the flag, or
//    links, is not asked again; the listed file is then looked up first, so
//    that a missing one still reads "File not found" before "exists", in the
//    kernel's order. The steps of a case change skip that look: the view
//    holds the listed name, and the second step renames the file the first
//    one just put at the temporary name; a file gone meanwhile fails the
//    step's own rename with "File not found".
#include "core/RenameOperation.h"

#include "core/DirectoryReader.h"
#include "core/FileDescriptor.h"
#include "core/IoErrorTexts.h"
#include "core/Utf8.h"
#include "core/NameRewrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <optional>
#include <unordered_set>

namespace marv {

RenameResult RenameResult::failure(int errnoValue)
{
    return {messageCodeFromErrno(errnoValue), errnoValue};
}

RenameResult RenameResult::invalidName()
{
    return {ErrorCode::PathNotFound, 0};
}

bool isBareName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// What a volume was seen to refuse during a batch, so that later renames
// go straight to the way that works there.
struct RefusedWays {
    bool noReplaceFlag = false;
    bool links = false;
};

// The exact spellings of the current directory's names, which of the
// batch's renames changed only how a name is spelled, and the ways of
// renaming the volume refused.
class DirectorySpellings {
public:
    // Whether the view may be asked for a directory other than the one it
    // read (a view of its own for each rename) or serves one batch in one
    // directory (a RenameContext's).
    enum class Scope { AnyDirectory, OneDirectory };
    explicit DirectorySpellings(Scope scope) : m_scope(scope) { }

    // Reads the current directory unless the view already shows it. A
    // batch's view, once read, shows it: the batch never leaves its
    // directory, and a stat of "." per rename is a round trip to a FUSE
    // volume's daemon each time (its attributes go stale with every rename).
    [[nodiscard]] Result<void> ensureRead()
    {
        if (m_read && m_scope == Scope::OneDirectory)
            return {};
        struct stat here {};
        if (::stat(".", &here) != 0)
            return lastErrno();
        if (m_read && here.st_dev == m_device && here.st_ino == m_inode)
            return {};
        m_read = false;
        m_names.clear();
        m_spelledAs.clear();
        m_spellingConfirmed = false;
        Result<DirectoryReader> dir = DirectoryReader::open(".");
        if (!dir)
            return dir.failure();
        MARV_TRY(dir->forEach([&](const dirent& entry) { m_names.emplace(entry.d_name); }));
        m_device = here.st_dev;
        m_inode = here.st_ino;
        m_read = true;
        return {};
    }

    // Reads the directory again, whatever the view shows.
    [[nodiscard]] Result<void> reread()
    {
        m_read = false;
        return ensureRead();
    }

    [[nodiscard]] bool isRead() const { return m_read; }
    [[nodiscard]] bool has(const std::string& name) const { return m_names.count(name) != 0; }

    // After a rename of the batch from `from` (spelled as stored) to `to`.
    void renamed(const std::string& from, const std::string& to)
    {
        if (!m_read)
            return;
        if (m_names.erase(from) == 0) {
            // The file was found by a spelling the view does not hold: the
            // view no longer knows what the directory holds.
            m_read = false;
            return;
        }
        m_names.insert(to);
    }

    // After the batch changed how the listed file's name is spelled.
    void respelled(const std::string& from, const std::string& to)
    {
        renamed(from, to);
        rememberRespelling(from, to);
    }

    // The same, for a view read after the change.
    void rememberRespelling(const std::string& from, const std::string& to) { m_spelledAs[from] = to; }

    // Whether this batch gave the file that bore `listedName` the spelling `newName`.
    [[nodiscard]] bool batchRespelled(const std::string& listedName, const std::string& newName) const
    {
        const auto found = m_spelledAs.find(listedName);
        return found != m_spelledAs.end() && found->second == newName;
    }

    [[nodiscard]] bool spellingConfirmed() const { return m_spellingConfirmed; }
    [[nodiscard]] RefusedWays& refusedWays() { return m_refused; }
    void confirmSpelling() { m_spellingConfirmed = true; }

private:
    Scope m_scope;
    bool m_read = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::unordered_set<std::string> m_names;
    std::unordered_map<std::string, std::string> m_spelledAs;
    bool m_spellingConfirmed = false;
    RefusedWays m_refused;
};

namespace {

std::uint64_t nextContextSerial()
{
    static std::atomic<std::uint64_t> last {0};
    return ++last;
}

} // namespace

RenameContext::RenameContext(StepRecorder* steps)
    : m_spellings(std::make_unique<DirectorySpellings>(DirectorySpellings::Scope::OneDirectory)), m_steps(steps),
      m_serial(nextContextSerial())
{
}
RenameContext::~RenameContext() = default;

namespace {

RenameResult success()
{
    return {};
}

// The steps of one rename, told to the context's recorder (if any); once
// the rename returns, whatever it recorded is over.
class StepTrace {
public:
    StepTrace(StepRecorder* recorder, std::uint64_t context) : m_recorder(recorder), m_context(context) { }
    StepTrace(const StepTrace&) = delete;
    StepTrace& operator=(const StepTrace&) = delete;
    ~StepTrace()
    {
        if (!m_toSettle)
            return;
        if (m_leftBehind)
            m_recorder->leftUnsettled();
        else
            m_recorder->settled();
    }

    // A step failed and what it left could not be taken back (or cannot be
    // told): the records stay for a repair.
    void somethingLeftBehind() { m_leftBehind = true; }

    // 0 or the errno value that refuses the step. A record put off by
    // recordWithNext goes first, in the same write.
    [[nodiscard]] int record(const StepIntent& intent)
    {
        if (m_recorder == nullptr)
            return 0;
        StepIntent step = intent;
        step.context = m_context;
        Result<void> recorded;
        if (m_pending) {
            recorded = m_recorder->recordTogether(*m_pending, step);
            m_pending.reset();
        } else {
            recorded = m_recorder->record(step);
        }
        if (recorded)
            m_toSettle = true;
        return recorded.error();
    }

    // A record that goes with the next one (in one write), or on its own
    // before a step that records nothing (flush): either way before any step
    // is taken.
    void recordWithNext(const StepIntent& intent)
    {
        if (m_recorder == nullptr)
            return;
        m_pending = intent;
        m_pending->context = m_context;
    }

    // 0 or the errno value that refuses the step about to be taken.
    [[nodiscard]] int flush()
    {
        if (!m_pending)
            return 0;
        const StepIntent pending = *m_pending;
        m_pending.reset();
        const Result<void> recorded = m_recorder->record(pending);
        if (recorded)
            m_toSettle = true;
        return recorded.error();
    }

    // A put-off record whose step is not taken after all.
    void dropPending() { m_pending.reset(); }

private:
    StepRecorder* m_recorder;
    std::uint64_t m_context;
    std::optional<StepIntent> m_pending;
    bool m_toSettle = false;
    bool m_leftBehind = false;
};

// Whether a fallback has to look the listed file up before it takes the new
// name: where the volume's refusals were learnt earlier in the batch, the
// attempts skipped would have found a missing file first, as a rename does.
// A rename of a file the batch itself just put at that name, or saw there,
// needs no look.
enum class SourceLook { Needed, Known };

[[nodiscard]] Result<void> linkThenUnlink(const char* from, const char* to, StepTrace& steps)
{
    if (const int error = steps.record({RenameStep::LinkThenUnlink, from, to, {}, 0, 0, 0}))
        return Errno(error);
    if (::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0)
        return lastErrno();
    if (::unlinkat(AT_FDCWD, from, 0) == 0)
        return {};
    const int unlinkError = errno;
    // Both names now hold the file. Take the new one away again, but only
    // while it still is that same file: nothing but a second name of the
    // listed file is ever removed.
    struct stat fromStat {};
    struct stat toStat {};
    const bool takenBack = ::fstatat(AT_FDCWD, from, &fromStat, AT_SYMLINK_NOFOLLOW) == 0
                           && ::fstatat(AT_FDCWD, to, &toStat, AT_SYMLINK_NOFOLLOW) == 0
                           && fromStat.st_dev == toStat.st_dev && fromStat.st_ino == toStat.st_ino
                           && ::unlinkat(AT_FDCWD, to, 0) == 0;
    if (!takenBack)
        steps.somethingLeftBehind(); // a second name, or a file the repair has to find
    return Errno(unlinkError);
}

// Whether a placeholder that failed to be made may stand all the same.
enum class PlaceholderLeft { No, Maybe };

// An empty file of ours at `name`, made only where no entry is (no-replace,
// atomic), and what it is in `made` (st_ino 0 where that cannot be told).
// On failure, `left` says whether one may have been made all the same.
// mknodat makes it without opening it: on a FUSE volume the open way costs a
// flush and a release, two more round trips to the daemon, each time. Where
// a volume does not make files that way, the open way does.
[[nodiscard]] Result<void> makePlaceholder(const char* name, struct stat& made, PlaceholderLeft& left)
{
    made = {};
    left = PlaceholderLeft::No;
    if (::mknodat(AT_FDCWD, name, S_IFREG | 0600, 0) == 0) {
        // Looked at by its name right away (the volume answers from the entry
        // it just made). What stands there now is the placeholder unless
        // another process took ours away and put an empty file of its own in
        // its place, the window the rename over the placeholder has anyway;
        // anything else there is not to be renamed over: "exists", and the
        // step is not taken.
        if (::fstatat(AT_FDCWD, name, &made, AT_SYMLINK_NOFOLLOW) != 0) {
            made = {};
            left = PlaceholderLeft::Maybe;
            return lastErrno();
        }
        if (!S_ISREG(made.st_mode) || made.st_size != 0) {
            made = {};
            return Errno(EEXIST);
        }
        return {};
    }
    const int error = errno;
    if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP && error != EINVAL)
        return Errno(error);
    const Result<FileDescriptor> placeholder
        = openFile(AT_FDCWD, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (!placeholder)
        return placeholder.failure();
    if (::fstat(placeholder->get(), &made) != 0)
        made = {};
    return {};
}

// The last resort where neither the flag nor links are available: take the
// new name with an empty file of our own, then rename over it.
[[nodiscard]] Result<void> reserveThenRename(const char* from, const char* to, StepTrace& steps)
{
    // The time of the record tells a repair that an empty file made at the
    // name afterwards, whose inode the kill kept from being recorded, is ours.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t recordedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    if (const int error = steps.record({RenameStep::ReserveName, from, to, {}, 0, 0, recordedAt}))
        return Errno(error);
    struct stat reserved {};
    PlaceholderLeft left = PlaceholderLeft::No;
    if (const Result<void> made = makePlaceholder(to, reserved, left); !made) {
        if (left == PlaceholderLeft::Maybe)
            steps.somethingLeftBehind();
        return made.failure();
    }
    const bool known = reserved.st_ino != 0;
    // Give the name back, but only while it still holds our empty file.
    // Where that cannot be done or told (the volume gone), the placeholder
    // is left to the repair, which knows it by the records.
    const auto giveBack = [&] {
        struct stat there {};
        if (!known) {
            steps.somethingLeftBehind();
            return;
        }
        if (::fstatat(AT_FDCWD, to, &there, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                steps.somethingLeftBehind();
            return;
        }
        // Anything else there now is not ours to remove.
        if (there.st_dev == reserved.st_dev && there.st_ino == reserved.st_ino && S_ISREG(there.st_mode)
            && there.st_size == 0 && ::unlinkat(AT_FDCWD, to, 0) != 0)
            steps.somethingLeftBehind();
    };
    if (known) {
        if (const int error = steps.record({RenameStep::NameReserved, from, to, {},
                                          static_cast<std::uint64_t>(reserved.st_dev),
                                          static_cast<std::uint64_t>(reserved.st_ino), 0})) {
            giveBack();
            return Errno(error);
        }
    }
    if (::renameat(AT_FDCWD, from, AT_FDCWD, to) == 0)
        return {};
    const Errno error = lastErrno();
    giveBack();
    return error;
}

bool linksRefused(int errnoValue)
{
    return errnoValue == EPERM || errnoValue == ENOSYS || errnoValue == EOPNOTSUPP || errnoValue == EMLINK;
}

// A rename that never replaces the new name, on any file system.
[[nodiscard]] Result<void> renameNoReplace(const std::string& from, const std::string& to, RefusedWays& refused,
                                  StepTrace& steps, SourceLook look = SourceLook::Needed)
{
    if (!refused.noReplaceFlag) {
        if (const int error = steps.flush())
            return Errno(error);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        const int error = errno;
        if (error != EINVAL && error != ENOSYS)
            return Errno(error);
    }
    if (!refused.links) {
        const Result<void> linked = linkThenUnlink(from.c_str(), to.c_str(), steps);
        if (!linksRefused(linked.error())) {
            // EINVAL may have been the name's fault; a link that took it says the flag's.
            refused.noReplaceFlag = refused.noReplaceFlag || linked.ok();
            return linked;
        }
    }
    if (refused.noReplaceFlag && refused.links && look == SourceLook::Needed) {
        // The attempts skipped would have found a missing file first, as a
        // rename does; taking the new name first would answer "exists".
        struct stat source {};
        if (::fstatat(AT_FDCWD, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
            return lastErrno();
    }
    const Result<void> renamed = reserveThenRename(from.c_str(), to.c_str(), steps);
    if (renamed)
        refused = {true, true};
    return renamed;
}

// The listed file's name gets the spelling of `newName`, which the volume
// folds onto it, through a temporary name.
RenameResult respell(const std::string& listedName, const std::string& newName, DirectorySpellings& spellings,
                     bool spellingsKept, StepTrace& steps)
{
    static const long processId = static_cast<long>(::getpid());
    std::string temporary;
    int error = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary = temporaryNameFor(listedName, processId, attempt);
        // Written with the first step's own record, in one write.
        steps.recordWithNext({RenameStep::ViaTemporaryName, listedName, newName, temporary, 0, 0, 0});
        // The view holds the listed name exactly: no look before the step.
        // Should the file be gone meanwhile, the step's rename says so.
        error = renameNoReplace(listedName, temporary, spellings.refusedWays(), steps, SourceLook::Known).error();
    }
    steps.dropPending();
    if (error != 0)
        return RenameResult::failure(error);
    if (const Result<void> second
        = renameNoReplace(temporary, newName, spellings.refusedWays(), steps, SourceLook::Known);
        !second) {
        RenameResult result = RenameResult::failure(second.error());
        if (!renameNoReplace(temporary, listedName, spellings.refusedWays(), steps, SourceLook::Known)) {
            result.strandedName = temporary;
            steps.somethingLeftBehind(); // the records lead a repair to the temporary name
        }
        return result;
    }

    // Once the batch has seen this volume keep the spelling asked for, the
    // second step's success is the answer: the volume made the entry under
    // the new name before the rename returned.
    if (spellingsKept && spellings.spellingConfirmed()) {
        spellings.respelled(listedName, newName);
        return success();
    }
    if (!spellings.reread())
        return success(); // the view is dropped and read again when next needed
    if (!spellings.has(newName))
        return RenameResult::failure(EINVAL); // the volume kept a spelling of its own
    spellings.confirmSpelling();
    spellings.rememberRespelling(listedName, newName);
    return success();
}

} // namespace

std::string temporaryNameFor(std::string_view listedName, long processId, unsigned attempt)
{
    char tag[64];
    const int tagLength = std::snprintf(tag, sizeof tag, "~renaming-%ld-%u", processId, attempt);
    const std::size_t dot = listedName.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    std::string_view stem = hasExtension ? listedName.substr(0, dot) : listedName;
    const std::string_view extension = hasExtension ? listedName.substr(dot) : std::string_view();
    constexpr std::size_t kLongestName = 255;
    const std::size_t room = kLongestName - std::min(kLongestName, tagLength + extension.size());
    stem = cutAtCharacter(stem, room);
    std::string name;
    name.reserve(stem.size() + static_cast<std::size_t>(tagLength) + extension.size());
    name.append(stem).append(tag, static_cast<std::size_t>(tagLength)).append(extension);
    return name.substr(0, kLongestName);
}

RenameResult renameEntry(const std::string& listedName, const std::string& newName, RenameContext* context)
{
    StepTrace steps(context != nullptr ? context->m_steps : nullptr, context != nullptr ? context->m_serial : 0);
    if (!isBareName(newName) || !isBareName(listedName))
        return RenameResult::invalidName();

    if (newName == listedName) {
        struct stat existing {};
        if (::fstatat(AT_FDCWD, listedName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
            return RenameResult::failure(errno);
        return success();
    }

    DirectorySpellings ownSpellings(DirectorySpellings::Scope::AnyDirectory);
    DirectorySpellings& spellings = context ? *context->m_spellings : ownSpellings;
    // Once the batch has seen this volume fold names and keep the spelling
    // asked for, a change of A-Z case only needs no attempt: it would answer
    // "exists".
    const bool knownCaseChange = context != nullptr && spellings.spellingConfirmed() && spellings.isRead()
                                 && lowerAscii(listedName) == lowerAscii(newName);
    if (!knownCaseChange) {
        const Result<void> renamed = renameNoReplace(listedName, newName, spellings.refusedWays(), steps);
        if (renamed) {
            spellings.renamed(listedName, newName);
            return success();
        }
        if (renamed.error() != EEXIST)
            return RenameResult::failure(renamed.error());
    }

    if (const Result<void> read = spellings.ensureRead(); !read)
        return RenameResult::failure(read.error());
    const bool exactListed = spellings.has(listedName);
    const bool exactNew = spellings.has(newName);
    if (exactNew) {
        if (!exactListed
            && (spellings.batchRespelled(listedName, newName) || lowerAscii(listedName) == lowerAscii(newName)))
            return success(); // the same file, which already bears exactly the new name
        return RenameResult::failure(EEXIST);
    }
    if (!exactListed)
        return RenameResult::failure(ENOENT);
    return respell(listedName, newName, spellings, context != nullptr, steps);
}

} // namespace marv
