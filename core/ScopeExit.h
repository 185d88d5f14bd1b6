// Runs an action when a scope is left, on every way out (return or
// exception): the one scope guard of the program.
//
//   holdBusy(BusyHold::Take);
//   const ScopeExit release([&] { holdBusy(BusyHold::Release); });
#pragma once

#include <utility>

namespace marv {

template <typename Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) { }
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action m_action;
};

} // namespace marv
