/*
 * Opens a pseudo-terminal pair whose test side is read without blocking, and replays the bytes
 * taken from it into the lines a screen would show. Both descriptors stay open until the object is
 * destroyed.
 */
#include "PseudoTerminal.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace marv::test {

PseudoTerminal::PseudoTerminal(unsigned short columns)
{
    winsize size {};
    size.ws_col = columns;
    size.ws_row = 24;
    if (::openpty(&m_testSide, &m_programSide, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    ::fcntl(m_testSide, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_programSide, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_testSide, F_SETFL, O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal()
{
    ::close(m_programSide);
    ::close(m_testSide);
}

std::string PseudoTerminal::takeOutput()
{
    // The program's side stays open here, so the reads end with EAGAIN once
    // all is taken, never with the EIO of a side that went away.
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_testSide, buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, std::size_t(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return output;
}

std::vector<std::string> screenLines(const std::string& bytes)
{
    // Starts with one line, so empty input gives {""} and text ending in a newline gives a last
    // empty line.
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char byte : bytes) {
        if (byte == '\r') {
            column = 0;
        } else if (byte == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            // A carriage return moves only the column, so old text stays until overwritten:
            // "abc\rd" gives "dbc".
            if (line.size() <= column)
                line.resize(column + 1, ' ');
            line[column++] = byte;
        }
    }
    // On a line of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0, which erases
    // the whole line.
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

} // namespace marv::test
