#include "cli/ProgressLine.h"

#include "cli/Translation.h"
#include "core/NameDisplay.h"
#include "core/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

namespace marv {
namespace {

constexpr std::size_t kColumnsWhenUnknown = 80;

std::string rateText(std::size_t done, ProgressLine::Clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = seconds > 0 ? double(done) / seconds : 0.0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, rate < 10 ? "%.1f" : "%.0f", rate);
    return buffer;
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
// A byte takes at most one column, so the cut text never needs more.
void cutToBytes(std::string& text, std::size_t bytes)
{
    text.resize(cutAtCharacter(text, bytes).size());
}

} // namespace

ProgressLine::Timing ProgressLine::defaultTiming()
{
    Timing timing;
#ifdef MARV_PROGRESS_DELAY_FROM_ENVIRONMENT
    if (const char* value = std::getenv("MARV_CLI_PROGRESS_AFTER_MS"); value && *value) {
        char* end = nullptr;
        errno = 0;
        const long long milliseconds = std::strtoll(value, &end, 10);
        if (errno == 0 && *end == '\0' && milliseconds >= 0)
            timing.showAfter = std::chrono::milliseconds(milliseconds);
    }
#endif
    return timing;
}

ProgressLine::ProgressLine(int fd, Timing timing, Now now)
    : m_fd(fd), m_terminal(::isatty(fd) == 1), m_timing(timing), m_now(now), m_start(now()),
      m_nextDraw(m_start + timing.showAfter)
{
}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::update(std::size_t index, std::size_t total, std::string_view listedName)
{
    if (!m_terminal)
        return;
    const Clock::time_point now = m_now();
    if (now < m_nextDraw)
        return;
    m_nextDraw = now + m_timing.redrawEvery;
    draw(index, total, listedName, now);
}

void ProgressLine::draw(std::size_t index, std::size_t total, std::string_view listedName, Clock::time_point now)
{
    const std::size_t width = columns();
    // The last column is left free: a line that fills it would wrap on some
    // terminals, and a carriage return no longer reaches its start.
    if (width < 2)
        return;
    std::string text = fill(tr("%1 of %2, %3/s: %4"), {std::to_string(index + 1), std::to_string(total),
                                                        rateText(index, now - m_start), escapeForDisplay(listedName)});
    cutToBytes(text, width - 1);
    std::string line = "\r" + text;
    if (m_shownWidth > text.size())
        line.append(m_shownWidth - text.size(), ' ');
    m_shownWidth = text.size();
    write(line);
}

void ProgressLine::clear()
{
    if (m_shownWidth == 0)
        return;
    std::string line = "\r";
    line.append(m_shownWidth, ' ');
    line += '\r';
    m_shownWidth = 0;
    write(line);
}

void ProgressLine::write(const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(m_fd, text.data() + written, text.size() - written);
        if (count > 0) {
            written += std::size_t(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            // A terminal that is gone (EIO after a hang-up) shows nothing more.
            m_terminal = false;
            m_shownWidth = 0;
            return;
        }
    }
}

std::size_t ProgressLine::columns() const
{
    winsize size {};
    if (::ioctl(m_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kColumnsWhenUnknown;
}

} // namespace marv
