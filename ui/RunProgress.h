// The progress dialog of a long rename run: once the run has gone on for
// about a second, a modal dialog shows how many of how many, the name in hand
// and Cancel, and the run hands the event loop a turn now and then so that
// the dialog paints and Cancel can be pressed. A shorter run shows nothing
// and hands nothing over: the window stays still, as it does for any handler.
//
//   marv::RunProgress progress(window);
//   static_cast<void>(filebox->runRename(request, &progress));
//
// Cancel stops the run after the rename in hand (core/RenameRun.h). The
// dialog stays up until the run is over, Cancel pressed or not: it is modal
// for the whole program, so no input reaches the main window meanwhile and
// no second run can begin inside the first.
#pragma once

#include "core/RenameRun.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QProgressBar;
class QProgressDialog;
class QPushButton;
class QWidget;

namespace marv {

class RunProgress : public RenameObserver {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kShowAfter{1000};
    // How often a shown dialog gets the event loop's turn, at most.
    static constexpr std::chrono::milliseconds kTurnEvery{50};
    // How often the label ("5 of 12" and the name) changes, at most: a
    // screen reader reads it out at each change.
    static constexpr std::chrono::milliseconds kLabelEvery{1000};

    // The time starts now; the dialog, once shown, is centred on `owner`.
    explicit RunProgress(QWidget* owner);
    ~RunProgress() override;
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    bool stopRequested() override;
    void starting(std::size_t index, std::size_t total, const std::string& listedName) override;

    // The dialog while it shows, else null.
    [[nodiscard]] QProgressDialog* dialog() const { return m_dialog.get(); }

    // For tests, which cannot wait for a run to last a second: the clock that
    // every RunProgress reads from then on, and a step run before each rename
    // (to move that clock on, or to arrange a press of Cancel). Empty hooks
    // put back the steady clock.
    struct TestHooks {
        Clock::time_point (*now)() = nullptr;
        std::function<void(std::size_t index)> beforeEachRename;
    };
    static void setTestHooks(TestHooks hooks);

private:
    [[nodiscard]] Clock::time_point now() const;
    void open(std::size_t total);
    void show(std::size_t index, std::size_t total, const std::string& listedName, Clock::time_point time);

    QWidget* m_owner;
    Clock::time_point m_start;
    Clock::time_point m_nextTurn;
    Clock::time_point m_nextLabel;
    std::unique_ptr<QProgressDialog> m_dialog;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_stopAsked = false;
};

} // namespace marv
