// The batch: every listed name gets its new name, in order, and the first
// failure ends the run.
#pragma once

#include "NameRewrite.h"
#include "RenameOperation.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marv {

// Told about each step, for callers that report progress (the command line's -v).
class RenameObserver {
public:
    virtual ~RenameObserver() = default;
    virtual void renamed(const std::string& /*listedName*/, const std::string& /*newName*/) { }
    virtual void failed(const std::string& /*listedName*/, const std::string& /*newName*/,
                        const RenameResult& /*result*/) { }
};

struct RenameRequest {
    std::string search;
    std::string replacement;
    LowerCase lowerCase = LowerCase::Off;
};

// Renames each of `names` (a snapshot: every entry once, in order) to its new
// name. After every successful rename it calls `reread`; an exception of
// `reread` passes unchanged. At the first failed rename it raises EInOutError
// with that rename's code, without calling `reread`. An empty list does nothing.
void renameRun(const std::vector<std::string>& names, const RenameRequest& request,
               const std::function<void()>& reread, RenameObserver* observer = nullptr);

} // namespace marv
