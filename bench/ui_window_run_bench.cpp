// A rename run over COUNT files through the window (the button's click, up
// to the repainted list) against the same run through marvolettiskand-cli,
// side by side in one run, on fresh directories of IMG_000123.JPG files.
//
// usage: ui_window_run_bench ROOT COUNT RUNS CLI MAKE_FILES
#include "WindowBenchSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs arguments[0] with the whole list as its argv and its standard output discarded, and waits
// for it. Gives the exit status, 127 when the exec fails, or 128 when a signal ended the child.
// execv does not search PATH, so arguments[0] has to be a path.
int runProgram(const std::vector<std::string>& arguments)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // These pointers borrow the strings of `arguments`, which the forked child has its own
        // copy of; execv wants a null pointer after the last one.
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::execv(argv[0], argv.data());
        // Ends the child without the exit handlers and stdio buffers it inherited from the parent.
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Case matters in the comparison: img-000123.JPG counts, an untouched IMG_000123.JPG does not.
long countRenamed(const std::string& directory)
{
    long renamed = 0;
    DIR* dir = ::opendir(directory.c_str());
    while (dirent* entry = ::readdir(dir))
        renamed += std::strncmp(entry->d_name, "img-", 4) == 0;
    ::closedir(dir);
    return renamed;
}

// Milliseconds from the button's click to the repainted list. Building the window, filling in the
// fields and destroying the window stay outside the timed span.
double windowRun(const std::string& directory)
{
    if (::chdir(directory.c_str()) != 0)
        std::exit(2);
    Clock::time_point start;
    Clock::time_point end;
    {
        marv::bench::OpenWindow window;
        window->search->setText(QStringLiteral("IMG_"));
        window->replace->setText(QStringLiteral("img-"));
        // Works off the events left by opening the window and setting the texts, so that they are
        // not charged to the click.
        QCoreApplication::processEvents();

        start = Clock::now();
        window->BitBtn1->click();
        // repaint() paints before it returns, where update() would only schedule it.
        window->filebox->viewport()->repaint();
        QCoreApplication::processEvents();
        end = Clock::now();
    }

    // Leaves the directory before main removes it. A relative ROOT, CLI or MAKE_FILES would no
    // longer resolve from here on, so they must be absolute.
    if (::chdir("/") != 0)
        std::exit(2);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Times the whole process, from fork to exit, so program start-up counts as part of the command
// line's figure.
double cliRun(const std::string& cli, const std::string& directory)
{
    const auto start = Clock::now();
    const int status = runProgram({cli, "-C", directory, "IMG_", "img-"});
    const auto end = Clock::now();
    if (status != 0) {
        std::fprintf(stderr, "the command line ended with %d\n", status);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// Sorts its own copy. An even count averages the middle two: 10, 20, 30, 50 give 25. There must be
// at least one value, so RUNS has to be 1 or more.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s ROOT COUNT RUNS CLI MAKE_FILES\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const long count = std::atol(argv[2]);
    const int runs = std::atoi(argv[3]);
    const std::string cli = argv[4];
    const std::string makeFiles = argv[5];

    std::vector<double> window;
    std::vector<double> commandLine;
    for (int round = 0; round < runs; ++round)
        for (int k = 0; k < 2; ++k) {
            // Round 0 runs the window first, round 1 the command line, so neither side always gets
            // the earlier place.
            const bool throughWindow = (k + round) % 2 == 0;
            std::string directory = root + "/marv-ui-bench.XXXXXX";
            if (!::mkdtemp(directory.data()) || runProgram({makeFiles, directory, std::to_string(count)}) != 0)
                return 2;
            const double ms = throughWindow ? windowRun(directory) : cliRun(cli, directory);
            const long renamed = countRenamed(directory);
            std::filesystem::remove_all(directory);
            // A time counts only if the run renamed every file.
            if (renamed != count) {
                std::fprintf(stderr, "%s renamed %ld of %ld files\n", throughWindow ? "window" : "cli", renamed,
                             count);
                return 1;
            }
            (throughWindow ? window : commandLine).push_back(ms);
        }
    const double windowMs = median(window);
    const double cliMs = median(commandLine);
    std::printf("  %ld files (%d runs): window %.1f ms, command line %.1f ms: %.2fx (goal 1.3x: %s)\n", count, runs,
                windowMs, cliMs, windowMs / cliMs, windowMs <= 1.3 * cliMs ? "met" : "MISSED");
    return 0;
}
