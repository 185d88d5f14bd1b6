// A terminal for tests: a pseudo-terminal whose other side the test reads,
// and what a screen would show of the bytes written to it.
//
//   PseudoTerminal terminal(40);            // 40 columns
//   write(terminal.programSide(), "ab\rc", 4);
//   screenLines(terminal.takeOutput());     // {"cb"}
#pragma once

#include <string>
#include <vector>

namespace marv::test {

class PseudoTerminal {
public:
    explicit PseudoTerminal(unsigned short columns = 80);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The side a program writes to: isatty() holds for it.
    int programSide() const { return m_programSide; }
    // Everything written to the program's side since the last call, as it
    // arrives (the line discipline turns "\n" into "\r\n").
    std::string takeOutput();

private:
    int m_testSide = -1;
    int m_programSide = -1;
};

// The lines a screen shows after `bytes`: a carriage return goes back to the
// start of the line, a newline down to the next one, and other bytes
// overwrite what stands under the cursor. Trailing blanks are dropped.
std::vector<std::string> screenLines(const std::string& bytes);

} // namespace marv::test
