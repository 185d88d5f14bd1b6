// Keeps the state folder small: before a journal is written, what nothing
// will read again goes.
//  - leftovers of journal writes that were killed ("<journal>.XXXXXX"
//    temporaries whose writer, which holds a lock on them, is gone);
//  - journals of directories that are gone: the journal's volume (by its
//    UUID) is mounted, its mount answers without a daemon that could hang,
//    and nothing stands at the journal's path from that volume's root;
//    journals of volumes not mounted now stay (a stick in a drawer);
//  - the oldest journals beyond kMostJournals or kMostJournalBytes in all.
// Step logs are the repair's (StepRepair.h). Only the user's own files are
// touched (StateOwnership.h); a file that cannot be removed is left.
//
//   pruneStateFolder(folder, path); // then write the journal at `path`
#pragma once

#include <cstdint>
#include <string>

namespace marv {

inline constexpr std::size_t kMostJournals = 100;
inline constexpr std::uint64_t kMostJournalBytes = 256ull * 1024 * 1024;

// Prunes `folder`; `keep` (the journal about to be replaced) is never counted or removed.
void pruneStateFolder(const std::string& folder, const std::string& keep);

} // namespace marv
