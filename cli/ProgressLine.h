// The progress line of a long batch on a terminal: once the batch has run
// for about a second, a line on standard error with the count, the rate and
// the name in hand, redrawn a few times a second at most and wiped at the end.
// Where standard error is no terminal (a pipe, a file, a log) it never shows.
//
//   marv::ProgressLine progress(STDERR_FILENO);
//   for (i = 0; i < names.size(); ++i) {
//       progress.update(i, names.size(), names[i]);   // before the rename
//       ...
//   }
//   progress.clear();                                  // also done when it goes
//
// "12 of 400, 61/s: IMG_0012.JPG" counts the name in hand; the rate counts
// the names done since the line's start. The line is cut to the terminal's
// width, so it never wraps and a carriage return always takes it away.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace marv {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    struct Timing {
        std::chrono::milliseconds showAfter{1000};
        std::chrono::milliseconds redrawEvery{250};
    };

    // The program's timing. A build for tests (MARV_PROGRESS_DELAY_FROM_ENVIRONMENT
    // defined) takes `showAfter` from MARV_CLI_PROGRESS_AFTER_MS when it holds
    // a number of milliseconds, as tests cannot wait for a batch to last a
    // second; the program itself reads no such variable.
    static Timing defaultTiming();

    // Draws on `fd` only when it is a terminal. The time starts now.
    explicit ProgressLine(int fd, Timing timing = defaultTiming(), Now now = &Clock::now);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The name at `index` (from 0) of `total` is in hand. Costs a clock
    // reading when the line is not due, nothing off a terminal.
    void update(std::size_t index, std::size_t total, std::string_view listedName);

    // Wipes the line if it is shown, before other output goes to the same
    // terminal; the next due update draws it again.
    void clear();

    [[nodiscard]] bool shown() const { return m_shownWidth > 0; }

private:
    void draw(std::size_t index, std::size_t total, std::string_view listedName, Clock::time_point now);
    void write(const std::string& text);
    [[nodiscard]] std::size_t columns() const;

    int m_fd;
    bool m_terminal;
    Timing m_timing;
    Now m_now;
    Clock::time_point m_start;
    Clock::time_point m_nextDraw;
    std::size_t m_shownWidth = 0; // bytes on the line now, never fewer than its columns
};

} // namespace marv
