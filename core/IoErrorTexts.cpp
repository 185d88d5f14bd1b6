#include "core/IoErrorTexts.h"

#include <cerrno>

namespace marv {

namespace {

struct ErrnoMapping {
    int errnoValue;
    std::int32_t code;
};

// errno -> the program's message code. The first seven rows are the ones the
// message table has texts for (or that users are told by number, like 183 for
// a name that is taken); every other known errno has a code of its own, fixed
// once and never reused, so that "I/O error N" always names one kind of
// failure. None of them lands on a code whose text would say something else:
// EIO, for instance, is 5 on Linux, but code 5 reads "File access denied", so
// EIO has 1117. An errno without a row comes out as its negative (see
// messageCodeFromErrno).
constexpr ErrnoMapping kMessageCodeOfErrno[] = {
    {ENOENT, ErrorCode::FileNotFound},         //   2 no such file
    {ENOTDIR, ErrorCode::PathNotFound},        //   3 a part of the path is no directory
    {EMFILE, ErrorCode::TooManyOpenFiles},     //   4 too many open files
    {ENFILE, ErrorCode::TooManyOpenFiles},     //   4
    {EACCES, ErrorCode::AccessDenied},         //   5 access denied
    {EPERM, ErrorCode::AccessDenied},          //   5
    {EEXIST, ErrorCode::AlreadyExists},        // 183 the new name is taken
    {EBADF, 6},                                //   6 a bad handle
    {ESTALE, 6},                               //   6 (a handle the server forgot)
    {ENOMEM, 8},                               //   8 out of memory
    {EXDEV, 17},                               //  17 another volume
    {EROFS, 19},                               //  19 write-protected volume
    {EBUSY, 32},                               //  32 in use
    {ETXTBSY, 32},                             //  32
    {ENOSYS, 50},                              //  50 not supported
    {EOPNOTSUPP, 50},                          //  50 (ENOTSUP is the same value)
    {ENODEV, 55},                              //  55 the device is gone
    {ENXIO, 55},                               //  55
    {ENOTCONN, 55},                            //  55 (a FUSE daemon that went away)
    {EINVAL, 87},                              //  87 a value the volume refuses
    {ENOSPC, 112},                             // 112 no space left
    {EILSEQ, 123},                             // 123 a name the volume cannot hold
    {ENOTEMPTY, 145},                          // 145 a directory not empty
    {ENAMETOOLONG, 206},                       // 206 a name too long
    {EFBIG, 223},                              // 223 a file too large
    {EISDIR, 336},                             // 336 a directory where a file was meant
    {EIO, 1117},                               // 1117 a device error
    {EMLINK, 1142},                            // 1142 too many links
    {EINTR, 1223},                             // 1223 interrupted
    {ECANCELED, 1223},                         // 1223
    {EDQUOT, 1295},                            // 1295 over quota
    {ETIMEDOUT, 1460},                         // 1460 timed out
    {ELOOP, 1921},                             // 1921 too many levels of links
};

struct TextRow {
    std::int32_t code;
    const char* text;
};

constexpr TextRow kIoErrorTexts[] = {
    {2, "File not found"},
    {3, "Invalid filename"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {100, "Read beyond end of file"},
    {101, "Disk full"},
    {106, "Invalid numeric input"},
};

} // namespace

std::int32_t messageCodeFromErrno(int errnoValue)
{
    if (errnoValue == 0)
        return 0;
    for (const ErrnoMapping& row : kMessageCodeOfErrno) {
        if (row.errnoValue == errnoValue)
            return row.code;
    }
    // No message code is negative, so an unknown errno can never be mistaken
    // for a row of the message table, and the number stays readable.
    return -errnoValue;
}

std::string ioErrorText(std::int32_t code)
{
    for (const TextRow& row : kIoErrorTexts) {
        if (row.code == code)
            return row.text;
    }
    return "I/O error " + std::to_string(code);
}

std::string displayText(std::string_view message)
{
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 46)
        text += '.';
    return text;
}

} // namespace marv
