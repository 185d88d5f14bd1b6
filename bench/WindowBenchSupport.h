// What the window's benchmarks share: the main window opened in the current
// directory as the program opens it, held until its file list has been
// filled and painted, and closed again.
//
//   marv::bench::OpenWindow window;          // in the directory of the files
//   window->BitBtn1->click();
#pragma once

#include "ui/FileListBox.h"
#include "ui/main.h"

#include <QCoreApplication>

#include <memory>

namespace marv::bench {

class OpenWindow {
public:
    OpenWindow() : m_window(std::make_unique<TForm1>())
    {
        Form1 = m_window.get();
        m_window->show();
        while (!m_window->filebox->isVisible() || m_window->filebox->count() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    }
    OpenWindow(const OpenWindow&) = delete;
    OpenWindow& operator=(const OpenWindow&) = delete;
    ~OpenWindow()
    {
        m_window.reset();
        Form1 = nullptr;
    }

    TForm1* operator->() const { return m_window.get(); }
    TForm1& operator*() const { return *m_window; }

private:
    std::unique_ptr<TForm1> m_window;
};

} // namespace marv::bench
