// The live preview on COUNT listed names, in a fresh directory of
// IMG_000123.JPG files, against one re-read of the list:
// - open: File > Preview... until its rows are painted;
// - keystroke: one character typed into the replacement until the rows in
//   view are painted again with their new names (goal: one frame, 16 ms);
// - outcome: from that keystroke until the whole batch's outcome is shown
//   (the worker's plan), against the re-read (goal <= 1.5x);
// - scroll: one step of a scroll from the top to the bottom of the table.
// Run offscreen or under Xvfb.
//
// usage: ui_preview_bench DIRECTORY COUNT RUNS
#include "ui/FileListBox.h"
#include "ui/PreviewDialog.h"
#include "ui/main.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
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

    const auto waitForOutcome = [](marv::PreviewDialog& preview) {
        while (!preview.outcomeKnown())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };

    std::vector<double> rereads, opens, keystrokes, outcomes, scrolls;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point rereadStart = Clock::now();
        window.filebox->reread();
        rereads.push_back(secondsSince(rereadStart));

        const Clock::time_point openStart = Clock::now();
        window.Preview1->trigger();
        marv::PreviewDialog& preview = *marv::previewOf(window);
        preview.table()->viewport()->repaint();
        opens.push_back(secondsSince(openStart));
        waitForOutcome(preview);

        // Typing "x" into the replacement and taking it back, in turns:
        // every name is still renamed, so every file is asked about.
        const QString typed = run % 2 == 0 ? QStringLiteral("img-x") : QStringLiteral("img-");
        const Clock::time_point keyStart = Clock::now();
        window.replace->setText(typed);
        preview.table()->viewport()->repaint();
        keystrokes.push_back(secondsSince(keyStart));
        waitForOutcome(preview);
        outcomes.push_back(secondsSince(keyStart));

        const Clock::time_point scrollStart = Clock::now();
        QScrollBar* bar = preview.table()->verticalScrollBar();
        for (int step = 0; step < 100; ++step) {
            bar->setValue(bar->maximum() * step / 99);
            preview.table()->viewport()->repaint();
        }
        scrolls.push_back(secondsSince(scrollStart) / 100);
        preview.hide();
    }
    const double reread = median(rereads);
    const double keystroke = median(keystrokes);
    const double outcome = median(outcomes);
    std::printf("live preview on %d names (median of %d), re-read %.1f ms:\n"
                "  open %.1f ms (%.2fx the re-read)\n"
                "  keystroke to rows painted %.2f ms (goal <= 16 ms)\n"
                "  keystroke to outcome shown %.1f ms (%.2fx the re-read, goal <= 1.5x)\n"
                "  one scroll step %.2f ms\n",
                count, runs, reread * 1e3, median(opens) * 1e3, median(opens) / reread, keystroke * 1e3,
                outcome * 1e3, outcome / reread, median(scrolls) * 1e3);
    return keystroke <= 0.016 && outcome <= 1.5 * reread ? 0 : 1;
}
