#include "core/RenameRun.h"

#include "core/Exception.h"
#include "core/NameRule.h"

namespace marv {

RunOutcome renameRun(const NameList& names, const RenameRequest& request, const std::function<void()>& reread,
                     RenameObserver* observer, StepRecorder* steps)
{
    // Lower-casing a big folder on a volume that ignores case stays linear.
    RenameContext context(steps);
    RunOutcome outcome;
    const std::size_t total = names.size();
    const NameRule rule(request);
    for (std::size_t index = 0; index < total; ++index) {
        // One string at a time, for the rename and the observer: the list
        // itself stays packed however long it is.
        const std::string listedName(names[index]);
        if (observer) {
            if (observer->stopRequested()) {
                outcome.end = RunEnd::Stopped;
                return outcome;
            }
            observer->starting(outcome.done, total, listedName);
        }
        const std::string newName = rule.newNameFor(listedName, index);
        const RenameResult result = renameEntry(listedName, newName, &context);
        if (!result.ok()) {
            if (observer)
                observer->failed(listedName, newName, result);
            throw EInOutError(result.code, {InOutCause::RenameFailed, result.errnoValue, listedName, newName,
                                            result.strandedName});
        }
        ++outcome.done;
        if (observer)
            observer->renamed(listedName, newName);
        if (reread)
            reread();
    }
    return outcome;
}

void renameRun(const NameList& names, const RenameRequest& request, const std::function<void()>& reread)
{
    static_cast<void>(renameRun(names, request, reread, nullptr));
}

} // namespace marv
