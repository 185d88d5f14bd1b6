// The exception classes that every layer raises: a general one that carries the
// message shown to the user, and the file-operation failure that adds its code.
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

// A failed file operation. The code is one of the program's message codes (see
// IoErrorTexts.h for how system errors map onto it); the message is the
// I/O error text for that code.
class EInOutError : public Exception {
public:
    explicit EInOutError(std::int32_t code);
    EInOutError(std::string message, std::int32_t code)
        : Exception(std::move(message)), m_code(code) { }
    std::int32_t code() const noexcept { return m_code; }
    const char* className() const noexcept override { return "EInOutError"; }

    // Where a rename that failed half-way left the file, when its way back
    // failed too: the temporary name it now bears (bytes); empty otherwise.
    const std::string& strandedName() const noexcept { return m_strandedName; }
    void setStrandedName(std::string name) { m_strandedName = std::move(name); }

private:
    std::int32_t m_code;
    std::string m_strandedName;
};

// A list control that could not take another line.
class EOutOfResources : public Exception {
public:
    EOutOfResources() : Exception("Unable to insert a line") { }
    const char* className() const noexcept override { return "EOutOfResources"; }
};

// Raises EInOutError for a system errno value, mapped onto its code.
[[noreturn]] void raiseInOutErrorFromErrno(int errnoValue);

} // namespace marv
