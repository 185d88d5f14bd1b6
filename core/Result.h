// What a system call below the window and the command line gives back: its
// value, or the errno value that refused it. The one shape of a failure that
// is not (yet) an exception; where the program's own words for it are
// needed, the caller raises EInOutError with it (core/Exception.h).
//
//   Result<FileDescriptor> opened = openFile(AT_FDCWD, path, O_RDONLY);
//   if (!opened)
//       return opened.failure();           // hands the errno value on
//   MARV_TRY(writeAll(opened->get(), bytes)); // the same, for a result whose value is not wanted
#pragma once

#include <cerrno>
#include <utility>

namespace marv {

// A failure: the errno value a system call left. Never 0: a call that
// failed without saying why (errno still 0) reads EIO, so that a failure can
// never pass for a success.
struct Errno {
    explicit Errno(int errnoValue) : value(errnoValue != 0 ? errnoValue : EIO) { }
    int value;
};

// The failure the last system call left in errno.
[[nodiscard]] inline Errno lastErrno()
{
    return Errno(errno);
}

// A value (default-constructible: a failure holds a default one) or an errno value.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) { }
    Result(Errno failure) : m_error(failure.value) { }

    [[nodiscard]] bool ok() const { return m_error == 0; }
    explicit operator bool() const { return ok(); }
    // 0 on success, else the errno value.
    [[nodiscard]] int error() const { return m_error; }
    [[nodiscard]] Errno failure() const { return Errno(m_error); }

    // Only on success.
    [[nodiscard]] T& value() & { return m_value; }
    [[nodiscard]] const T& value() const& { return m_value; }
    [[nodiscard]] T&& value() && { return std::move(m_value); }
    T* operator->() { return &m_value; }
    const T* operator->() const { return &m_value; }

private:
    T m_value{};
    int m_error = 0;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Errno failure) : m_error(failure.value) { }

    [[nodiscard]] bool ok() const { return m_error == 0; }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] int error() const { return m_error; }
    [[nodiscard]] Errno failure() const { return Errno(m_error); }

private:
    int m_error = 0;
};

// The errno value of a result: 0 on success. For the places that hand an
// int on (a StepRecorder's answer, an exit status's description).
template <typename T>
[[nodiscard]] int errorOf(const Result<T>& result)
{
    return result.error();
}

} // namespace marv

// Evaluates `expression` (a Result) and returns its failure from the
// enclosing function, which returns a Result too, when it failed.
#define MARV_TRY(expression)                                                                                  \
    do {                                                                                                       \
        if (const auto marvTryResult = (expression); !marvTryResult.ok())                                      \
            return marvTryResult.failure();                                                                    \
    } while (false)
