// The dry run's model in process, as the window's preview would use it,
// against one re-read of the same list (listCurrentDirectoryInto):
//
//   marv_bench_model_plan DIR [RUNS]      (DIR holds the files, e.g. made by cli_make_files)
//
// Times, in alternating order, R rounds of: the re-read; and the plan (read
// the directory into a DirectoryModel, then playBatch: each listed name's new
// name for "IMG_" -> "img-" and the model's answer). Prints medians and the ratios
// plan / re-read and (re-read + plan) / re-read.
#include "batch/BatchPlan.h"
#include "sys/CurrentDirectory.h"
#include "volumes/DirectoryModel.h"
#include "listing/Listing.h"
#include "listing/MaskList.h"
#include "core/NameRewrite.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Work>
double millisecondsOf(Work work)
{
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: %s DIR [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string directory = marv::currentDirectory();
    const std::vector<std::string> masks = marv::splitMaskList("*.*");
    const auto listed = [&] {
        marv::NameList entries;
        marv::listCurrentDirectoryInto(entries, masks);
        return entries;
    };
    const marv::NameList names = listed();
    const std::vector<marv::MountEntry> mounts = marv::readMountEntries();
    const marv::VolumeProbe probe = marv::systemVolumeProbe();

    const marv::RenameRequest request{"IMG_", "img-", marv::LowerCase::Off};
    struct Counter : marv::PlanVisitor {
        std::size_t played = 0;
        void visit(std::size_t, std::size_t, marv::PlannedStep&& step) override
        {
            played += step.outcome != marv::PlannedOutcome::StopsHere;
        }
    };
    std::size_t planned = 0;
    auto plan = [&] {
        marv::DirectoryModel model;
        if (!model.readCurrentDirectory(directory, mounts, probe))
            std::exit(1);
        Counter counter;
        static_cast<void>(marv::playBatch(model, names, request, counter));
        planned = counter.played;
    };
    std::vector<double> reread, plans;
    for (int round = 0; round < runs; ++round) {
        if (round % 2 == 0) {
            reread.push_back(millisecondsOf([&] { (void)listed(); }));
            plans.push_back(millisecondsOf(plan));
        } else {
            plans.push_back(millisecondsOf(plan));
            reread.push_back(millisecondsOf([&] { (void)listed(); }));
        }
    }
    const double r = median(reread), p = median(plans);
    std::printf("%zu names (%zu planned), median of %d: re-read %.1f ms, plan %.1f ms (%.2fx), "
                "re-read + plan %.2fx\n",
                names.size(), planned, runs, r, p, p / r, (r + p) / r);
    return planned == names.size() ? 0 : 1;
}
