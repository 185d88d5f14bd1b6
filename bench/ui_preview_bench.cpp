// Opening the preview (the model's plan of the batch, the dialog built,
// shown and painted) on COUNT listed names against one re-read of the list,
// and a scroll from the top to the bottom of the table, in a fresh
// directory of IMG_000123.JPG files. Run offscreen or under Xvfb.
//
// usage: ui_preview_bench DIRECTORY COUNT RUNS
#include "batch/BatchPlan.h"
#include "ui/FileListBox.h"
#include "ui/PreviewDialog.h"
#include "ui/main.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIRECTORY COUNT RUNS\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const int count = std::atoi(argv[2]);
    const int runs = std::max(1, std::atoi(argv[3]));
    if (::chdir(directory.c_str()) != 0) {
        std::perror(directory.c_str());
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%06d.JPG", i);
        const int fd = ::open(name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }

    QApplication application(argc, argv);
    TForm1 window;
    Form1 = &window;
    window.show();
    QApplication::processEvents();
    window.search->setText(QStringLiteral("IMG_"));
    window.replace->setText(QStringLiteral("img-"));

    std::vector<double> rereads, opens, plans, scrolls;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point rereadStart = Clock::now();
        window.filebox->reread();
        rereads.push_back(secondsSince(rereadStart));

        const Clock::time_point openStart = Clock::now();
        marv::RenameRequest request{"IMG_", "img-", marv::LowerCase::Off};
        marv::BatchPlan plan = marv::planBatch(window.filebox->directory(), window.filebox->list().names(), request);
        plans.push_back(secondsSince(openStart));
        marv::PreviewDialog dialog(std::move(plan), window.BitBtn1, &window);
        dialog.show();
        dialog.table()->viewport()->repaint();
        QApplication::processEvents();
        opens.push_back(secondsSince(openStart));

        const Clock::time_point scrollStart = Clock::now();
        QScrollBar* bar = dialog.table()->verticalScrollBar();
        for (int step = 0; step < 100; ++step) {
            bar->setValue(bar->maximum() * step / 99);
            dialog.table()->viewport()->repaint();
        }
        scrolls.push_back(secondsSince(scrollStart) / 100);
    }
    const double reread = median(rereads);
    const double open = median(opens);
    std::printf("preview on %d names: open %.1f ms, re-read %.1f ms, ratio %.2f (goal <= 1.5); "
                "of it the model's plan %.1f ms; one scroll step %.2f ms\n",
                count, open * 1e3, reread * 1e3, open / reread, median(plans) * 1e3, median(scrolls) * 1e3);
    return open <= 1.5 * reread ? 0 : 1;
}
