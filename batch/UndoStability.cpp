/*
 * Answers from the volume's rules alone, keeping nothing between calls.
 */
#include "batch/UndoStability.h"

namespace marv {

InodeStability inodeStabilityFor(const std::string& directory)
{
    return volumeRulesFor(directory).inodes;
}

} // namespace marv
