// The exception classes that every layer raises: a general one that carries the
// message shown to the user, and the file-operation failure that adds its code
// and its reason (which file, which new name, the system's error, what kind of
// stop), so that whoever catches it needs nothing beside it to tell the user.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace marv {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) { }
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& message() const noexcept { return m_message; }
    // The class name as the start-up failure box names it.
    virtual const char* className() const noexcept { return "Exception"; }

    // What a person may want to know beyond the message (which file, which
    // new name, why), for the window's "Show Details..."; empty when none.
    const std::string& details() const noexcept { return m_details; }
    void setDetails(std::string details) { m_details = std::move(details); }

private:
    std::string m_message;
    std::string m_details;
};

// What a failed file operation was, for callers that word it themselves.
enum class InOutCause : std::uint8_t {
    Other,             // a file operation of no batch (a listing, a journal, a look-up)
    RenameFailed,      // a rename of a batch or an undo: fileName() and newName() say which
    DirectoryGone,     // nothing, or no directory, stands at the batch's path any more
    DirectoryReplaced, // another directory stands at the batch's path
    ReentryFailed,     // the path leads to the batch's directory, which may not be entered now
};

// Why a file operation failed, as far as it is known.
struct InOutReason {
    InOutCause cause = InOutCause::Other;
    int errnoValue = 0;     // the system's own error; 0 where the program decided
    std::string fileName;   // the listed name of the file (bytes), or the directory; empty when none
    std::string newName;    // the name it was to get (bytes); empty when none
    // Where a rename that failed half-way left the file, when its way back
    // failed too: the temporary name it now bears (bytes); empty otherwise.
    std::string strandedName;
};

// A failed file operation. The code is one of the program's message codes (see
// IoErrorTexts.h for how system errors map onto it); the message is the
// I/O error text for that code.
class EInOutError : public Exception {
public:
    explicit EInOutError(std::int32_t code, InOutReason reason = {});
    std::int32_t code() const noexcept { return m_code; }
    const char* className() const noexcept override { return "EInOutError"; }

    const InOutReason& reason() const noexcept { return m_reason; }
    InOutCause cause() const noexcept { return m_reason.cause; }
    int errnoValue() const noexcept { return m_reason.errnoValue; }
    const std::string& fileName() const noexcept { return m_reason.fileName; }
    const std::string& newName() const noexcept { return m_reason.newName; }
    const std::string& strandedName() const noexcept { return m_reason.strandedName; }

private:
    std::int32_t m_code;
    InOutReason m_reason;
};

// A list control that could not take another line.
class EOutOfResources : public Exception {
public:
    EOutOfResources() : Exception("Unable to insert a line") { }
    const char* className() const noexcept override { return "EOutOfResources"; }
};

// Raises EInOutError for a system errno value, mapped onto its code, with
// the errno value and `fileName` (the file or directory it concerns, if told)
// as its reason.
[[noreturn]] void raiseInOutErrorFromErrno(int errnoValue, std::string fileName = {});

} // namespace marv
