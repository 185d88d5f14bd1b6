#include "core/RenameRun.h"

#include "core/Exception.h"

namespace marv {

void renameRun(const std::vector<std::string>& names, const RenameRequest& request,
               const std::function<void()>& reread, RenameObserver* observer)
{
    // Lower-casing a big folder on a volume that ignores case stays linear.
    RenameContext context;
    for (const std::string& listedName : names) {
        const std::string newName = newNameFor(listedName, request.search, request.replacement, request.lowerCase);
        const RenameResult result = renameEntry(listedName, newName, &context);
        if (!result.ok()) {
            if (observer)
                observer->failed(listedName, newName, result);
            throw EInOutError(result.code);
        }
        if (observer)
            observer->renamed(listedName, newName);
        if (reread)
            reread();
    }
}

} // namespace marv
