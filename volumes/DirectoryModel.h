// A model of the current directory for a dry run (and the window's preview):
// the names it holds and what a rename would do to them, by the rules of the
// volume that holds it, so that a batch can be played without touching the
// disk.
//
//   DirectoryModel model;
//   if (const Result<void> read = model.readCurrentDirectory(currentDirectory()); !read) fail(read.error());
//   const ModelledRename planned = model.rename("IMG.jpg", ".jpg");   // ok, becomes hidden
#pragma once

#include "volumes/NameTable.h"
#include "volumes/VolumeRules.h"
#include "volumes/Volumes.h"
#include "core/FileDescriptor.h"
#include "core/NameList.h"
#include "core/NameRule.h"
#include "core/Result.h"
#include "core/RenameOperation.h"
#include "sys/StatxBatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace marv {

enum class Visibility { StaysListed, BecomesHidden };

struct [[nodiscard]] ModelledRename {
    RenameResult result;
    // A rename that succeeds to a hidden name takes the file out of the list for good.
    Visibility visibility = Visibility::StaysListed;
};

class DirectoryModel {
public:
    DirectoryModel();
    DirectoryModel(DirectoryModel&&) noexcept;
    DirectoryModel& operator=(DirectoryModel&&) noexcept;
    ~DirectoryModel();

    // Reads every name of the current directory (hidden ones, directories and
    // special files included: they all take a name) and the rules that
    // decide a rename there: the volume's naming rules, write access, names
    // with something mounted on them. `directory` is its absolute path; the
    // volume comes from `mounts`. Fails with the errno value when the
    // directory cannot be read.
    [[nodiscard]] Result<void> readCurrentDirectory(const std::string& directory, const std::vector<MountEntry>& mounts,
                                           const VolumeProbe& probe);
    // The same with this process's mount table and the system's probe.
    [[nodiscard]] Result<void> readCurrentDirectory(const std::string& directory);
    // The same for the directory `directory` is open on, wherever the
    // process is: the model keeps the descriptor for what it asks later.
    [[nodiscard]] Result<void> readDirectory(FileDescriptor directory, const std::string& path,
                                    const std::vector<MountEntry>& mounts, const VolumeProbe& probe,
                                    std::size_t expectedNames = 0);
    // The same with this process's mount table and the system's probe.
    // `expectedNames` (both): room made beforehand for that many names (a
    // list of them read from the folder: it holds at least those), so that
    // the table is not grown, and every name placed again, on the way.
    [[nodiscard]] Result<void> readDirectory(FileDescriptor directory, const std::string& path,
                                             std::size_t expectedNames = 0);
    // The same in two steps, for a caller that reads the directory anyway
    // (the command line's listing): prepare() takes everything but the
    // names, then the caller hands in every name the directory gives but
    // "." and "..", once each.
    [[nodiscard]] Result<void> prepare(FileDescriptor directory, const std::string& path,
                                       const std::vector<MountEntry>& mounts, const VolumeProbe& probe);
    [[nodiscard]] Result<void> prepare(FileDescriptor directory, const std::string& path);
    void addName(const char* name);
    // Whether the model can take the names from the listing's own bytes
    // (adoptListedNames) rather than copies: where a name is its own key,
    // on a volume that does not fold letter case.
    [[nodiscard]] bool takesListedBytes() const { return !folds(); }
    // In place of addName() for each name: `bytes` holds `count` names,
    // each NUL-ended, every name of the directory but "." and ".." once
    // (other bytes may follow them only as further names). The model keeps
    // positions in them, not copies, so they must stay where they are
    // while the model is used: the listing's NameList, unchanged.
    void adoptListedNames(std::string_view bytes, std::size_t count);

    // The rules of the volume the directory is on.
    [[nodiscard]] const VolumeRules& rules() const { return m_rules; }

    // What renameEntry(listedName, newName) would give back, checked in the
    // order in which the rename operation and the volume check; on success
    // the model takes the new name in place of the old one. Asks the disk
    // only about a file that a rename would move, and only where the volume
    // can hold immutable or append-only files or the directory is sticky
    // (one statx call).
    [[nodiscard]] ModelledRename rename(const std::string& listedName, const std::string& newName);
    // The same with what refuses to move the file already known (from
    // refusalsOf()), so that no call is made here.
    [[nodiscard]] ModelledRename rename(const std::string& listedName, const std::string& newName,
                                        int knownRefusal);

    // A batch's walk may put the questions (askRefusalsOf(),
    // refusalAskedAhead(), lookupHintFor()) on one thread while another plays
    // the renames (renameListed(), prefetchFor(), the questions' answers):
    // neither touches what the other changes. Nothing else is called meanwhile.
    //
    // A batch over `names` by `rule` is played on the model: from here on
    // renameListed() keeps no copy of a new name, which the rule makes
    // again from the list when it is looked at. `names` must stay as it is
    // while the model is used.
    void playNewNamesOf(const NameList& names, const NameRule& rule);
    // What the model's look-ups for one rename of the list start from,
    // made by lookupHintFor() ahead of the play and on any thread (it reads
    // nothing that a play changes), so that the play itself reads neither
    // name's bytes to find them: the keys' hashes, and the listed name's
    // place in the adopted bytes. Empty on a volume that folds case, whose
    // keys are made at the look-up.
    struct LookupHint {
        bool given = false;
        bool listedAdopted = false;      // listedStart is the listed name's place in the adopted bytes
        std::uint32_t listedStart = 0;
        std::uint64_t listedHash = 0;
        std::uint64_t newHash = 0;
    };
    // `listedName` as the list holds it (its bytes where the list keeps them).
    [[nodiscard]] LookupHint lookupHintFor(std::string_view listedName, std::string_view newName) const;

    // rename() for the entry at `index` of that list, whose new name
    // (rule.newNameFor(names[index], index)) is `newName`; `knownRefusal`
    // as for rename(), or null; `hint` from lookupHintFor(names[index], newName).
    [[nodiscard]] ModelledRename renameListed(std::size_t index, const std::string& listedName,
                                              const std::string& newName, const int* knownRefusal,
                                              const LookupHint& hint);

    // Starts loading what renameListed() with `hint` will look at in the
    // model's table, a few names ahead of it.
    void prefetchFor(const LookupHint& hint) const;

    // Asking ahead, for a caller that knows the batch before its listing is
    // sorted (the command line's dry run): the listing hands in each name it
    // takes as it reads it (askAheadAbout, with the name's position in the
    // bytes later given to adoptListedNames), and the names `mayMove` takes
    // (on the helper threads) are asked about there and then, so that the
    // questions run while the directory is still read and sorted. `mayMove`
    // must take every name the batch will move; more only costs calls. Only
    // where the model asks about files at all (asksAboutFiles()); after
    // prepare(). The model must stay where it is while names are asked ahead.
    // At most `mostChunksAsked` chunks of 1,024 names are asked and not
    // answered at once: where the helpers lag that far behind, the names of
    // the next chunk are left to be asked once adoptListedNames() has the
    // listing's bytes (where that cannot be started, refusalAskedAhead()
    // gives -1 for them and the play asks them), so that the listing never
    // waits. The listing's thread only hands the chunks over: a thread of
    // the model's own puts them to the helpers.
    static constexpr std::size_t kMostChunksAsked = 16;
    void askAheadWhileListing(std::function<bool(std::string_view)> mayMove,
                              std::size_t mostChunksAsked = kMostChunksAsked);
    [[nodiscard]] bool asksAhead() const { return m_ahead != nullptr; }
    void askAheadAbout(std::string_view name, std::uint32_t position);
    // The listing has read its last name: the last names, fewer than a
    // chunk, go to the helpers too, to be answered while the list is sorted.
    void endAskingAhead();
    // What refuses to move `listedName` (a name in the adopted bytes that
    // the batch moves), as asked ahead: an errno value or 0; -1 where it
    // was not asked ahead. The first call waits for what is still asked.
    [[nodiscard]] int refusalAskedAhead(std::string_view listedName);

    // Whether rename() asks the disk about the file it moves; then a batch
    // asks about many at once beforehand with refusalsOf().
    [[nodiscard]] bool asksAboutFiles() const { return m_writeError == 0 && (m_sticky || m_asksAttributes); }
    // What refuses to move each of `names` whatever the new name (an errno
    // value, or 0), asked of the volume in one batch over the cores (sys/StatxBatch.h).
    void refusalsOf(const std::vector<const char*>& names, std::vector<int>& refusals);

    // refusalsOf() in two halves: the question put to the volume on threads
    // of its own, and later its answers, so that the caller plays the model
    // meanwhile (a play changes nothing on disk, so asking ahead gives what
    // asking at each name would). The model must outlive the question.
    class RefusalQuestion {
    public:
        // What refuses to move each of the names asked about, as refusalsOf() gives it.
        void answersInto(std::vector<int>& refusals);

    private:
        friend class DirectoryModel;
        const DirectoryModel* m_model = nullptr;
        std::vector<const char*> m_names;
        std::vector<StatxAnswer> m_answers;
        StatxBatch::Question m_asked;
    };
    [[nodiscard]] std::unique_ptr<RefusalQuestion> askRefusalsOf(std::vector<const char*> names) const;

private:
    [[nodiscard]] bool folds() const { return m_rules.folding != CaseFolding::None; }
    // Where `name` starts in the adopted bytes, or nothing when it is not
    // held there (or lies past what a table reference reaches).
    [[nodiscard]] std::optional<std::uint32_t> adoptedStartOf(const char* name) const;
    // Where a read's names go into the table (readDirectory()).
    enum class HandOver { Here, ToAThread };
    static constexpr std::size_t kFewestNamesToHandOver = 16384;
    class NameHandOver;
    // The entry that `name` finds, or NameTable::npos.
    [[nodiscard]] NameTable::Slot entryFor(const std::string& name) const;
    [[nodiscard]] NameTable::Slot listedEntryFor(const std::string& listedName, const LookupHint& hint) const;
    [[nodiscard]] NameTable::Slot newEntryFor(const std::string& newName, const LookupHint& hint) const;
    void take(NameTable::Slot listedEntry, const std::string& newName, std::size_t listIndex, const LookupHint& hint);
    [[nodiscard]] int refusalOfFile(const std::string& listedName) const;
    [[nodiscard]] int askedRefusalOf(int directoryFd, const char* name) const;
    [[nodiscard]] int refusalFrom(std::uint32_t uid, std::uint64_t attributes, std::uint64_t attributesMask) const;
    [[nodiscard]] ModelledRename play(const std::string& listedName, const std::string& newName,
                                      const int* knownRefusal, std::size_t listIndex, const LookupHint& hint);

    // The new names of the list being played, made again when looked at.
    class ListedNewNames : public NameTable::NameMaker {
    public:
        ListedNewNames(const NameList& names, const NameRule& rule) : m_names(names), m_rule(rule) { }
        void make(std::uint32_t number, std::string& name) const override
        {
            name = m_rule.newNameFor(m_names[number], number);
        }

    private:
        const NameList& m_names;
        NameRule m_rule;
    };
    static constexpr std::size_t kNotListed = ~std::size_t(0);

    FileDescriptor m_directory; // the modelled directory, for *at() calls
    VolumeRules m_rules {};
    // Case-sensitive volumes: the names. Others: folded key and stored spelling.
    NameTable m_names;
    int m_writeError = 0;  // EROFS or EACCES from an access check of the directory
    // A sticky directory neither ours nor open to us by CAP_FOWNER: only our own files may move.
    bool m_sticky = false;
    bool m_asksAttributes = true; // the volume keeps and reports immutable and append-only files
    std::unordered_set<std::string> m_mountedOn; // names in the directory that are mount points
    std::unique_ptr<ListedNewNames> m_newNames; // where the played list's new names come from
    // The threads that ask about the files, started at the first question
    // that needs them and kept for every later one.
    mutable std::unique_ptr<StatxBatch> m_statx;
    // The questions asked while the listing was read (after m_statx: its
    // questions end before the threads do).
    struct AskedAhead;
    std::unique_ptr<AskedAhead> m_ahead;
    // The chunks the listing left unasked, asked in its bytes once they have their place.
    void askTheLeftIn(std::string_view bytes);
    std::string_view m_adoptedBytes; // the listing's bytes, where adopted
};

} // namespace marv
