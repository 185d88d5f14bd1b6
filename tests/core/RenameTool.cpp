// A rename run from the command line, for tests that must watch or disturb
// the run from outside (strace, dropped privileges, mounted volumes).
//   core_rename_tool [--lower] [--ready] DIR SEARCH REPLACEMENT NAME...
// Prints "ok rereads=N" or "error code=C rereads=N text=MESSAGE." and exits 0 or 1;
// a failure that left the file under a temporary name adds "stranded=NAME".
// --ready prints "ready PID" just before the run starts.
#include "core/Exception.h"
#include "core/IoErrorTexts.h"
#include "core/RenameRun.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    marv::RenameRequest request;
    bool announce = false;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strcmp(argv[arg], "--lower") == 0)
            request.lowerCase = marv::LowerCase::On;
        else if (std::strcmp(argv[arg], "--ready") == 0)
            announce = true;
    }
    if (argc - arg < 3) {
        std::fprintf(stderr, "usage: %s [--lower] [--ready] DIR SEARCH REPLACEMENT NAME...\n", argv[0]);
        return 2;
    }
    if (::chdir(argv[arg]) != 0) {
        std::perror(argv[arg]);
        return 2;
    }
    request.search = argv[arg + 1];
    request.replacement = argv[arg + 2];
    const std::vector<std::string> names(argv + arg + 3, argv + argc);

    int rereads = 0;
    if (announce) {
        std::printf("ready %ld\n", static_cast<long>(::getpid()));
        std::fflush(stdout);
    }
    struct : marv::RenameObserver {
        std::string stranded;
        void failed(const std::string&, const std::string&, const marv::RenameResult& result) override
        {
            stranded = result.strandedName;
        }
    } observer;
    try {
        // Nothing asks this run to stop, so it always runs to its end.
        (void)marv::renameRun(marv::NameList::of(names), request, [&] { ++rereads; }, &observer);
    } catch (const marv::EInOutError& error) {
        std::printf("error code=%d rereads=%d text=%s\n", error.code(), rereads,
                    marv::displayText(error.message()).c_str());
        if (!observer.stranded.empty())
            std::printf("stranded=%s\n", observer.stranded.c_str());
        return 1;
    }
    std::printf("ok rereads=%d\n", rereads);
    return 0;
}
