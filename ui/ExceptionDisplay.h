// The one place where a failure that escapes an event handler is shown, the
// guard that every connected handler runs in, and the box of a failed start-up.
//
// Qt is not exception-safe: an exception thrown from a slot and left to
// unwind through Qt's signal dispatch and event loop is undefined behaviour
// (Qt's own rule for slots), and in practice leaks and can leave a menu's
// shortcuts broken. So an exception must never travel through Qt's frames:
// each handler is wrapped by `guarded`, which catches right in the slot and
// hands the exception to `showException`.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace marv {

// The message an exception carries (what() for foreign ones).
std::string exceptionMessage(const std::exception_ptr& error);
// Its class name as the start-up failure box names it.
std::string exceptionClassName(const std::exception_ptr& error);

// The central exception display: a modal box captioned with the application
// title, with the stop icon, one OK button and the message with its closing
// "." rule. Returns when the user has closed it; never throws.
void showException(const std::exception_ptr& error) noexcept;

// Wraps a handler so that nothing it raises leaves the slot.
template <class Handler>
auto guarded(Handler handler)
{
    return [handler = std::move(handler)]() mutable noexcept {
        try {
            handler();
        } catch (...) {
            showException(std::current_exception());
        }
    };
}

// Runs `action` at once under the same guard.
template <class Action>
void runGuarded(Action&& action) noexcept
{
    try {
        std::forward<Action>(action)();
    } catch (...) {
        showException(std::current_exception());
    }
}

// "Exception %s in module %s at %p.\n%s%s": class name, executable file name,
// code address, message, and "." when the message does not end with one.
std::string startupFailureText(const std::string& className, const std::string& moduleName,
                               const void* address, const std::string& message);

// The "Application Error" box for an exception that escaped start-up;
// `address` is the start-up step that raised it.
void showStartupFailure(const std::exception_ptr& error, const void* address) noexcept;

} // namespace marv
