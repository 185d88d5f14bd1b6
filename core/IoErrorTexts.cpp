#include "core/IoErrorTexts.h"

#include <cerrno>

namespace marv {

namespace {

struct ErrnoMapping {
    int errnoValue;
    std::int32_t code;
};

// errno -> Win32 error number. The first seven rows are the ones the message
// table has texts for (or that users are told by number, like 183 for a name
// that is taken); the rest give the Win32 number whose meaning is closest, so
// that "I/O error N" names the failure the way the Win32 documentation does.
// None of them lands on a code whose text would say something else: EIO, for
// instance, is 5 on Linux but "File access denied" on Win32, so it maps to 1117.
// An errno without a row comes out as its negative (see win32CodeFromErrno).
constexpr ErrnoMapping kErrnoToWin32[] = {
    {ENOENT, ErrorCode::FileNotFound},         //   2 ERROR_FILE_NOT_FOUND
    {ENOTDIR, ErrorCode::PathNotFound},        //   3 ERROR_PATH_NOT_FOUND
    {EMFILE, ErrorCode::TooManyOpenFiles},     //   4 ERROR_TOO_MANY_OPEN_FILES
    {ENFILE, ErrorCode::TooManyOpenFiles},     //   4
    {EACCES, ErrorCode::AccessDenied},         //   5 ERROR_ACCESS_DENIED
    {EPERM, ErrorCode::AccessDenied},          //   5
    {EEXIST, ErrorCode::AlreadyExists},        // 183 ERROR_ALREADY_EXISTS
    {EBADF, 6},                                //   6 ERROR_INVALID_HANDLE
    {ESTALE, 6},                               //   6 (a handle the server forgot)
    {ENOMEM, 8},                               //   8 ERROR_NOT_ENOUGH_MEMORY
    {EXDEV, 17},                               //  17 ERROR_NOT_SAME_DEVICE
    {EROFS, 19},                               //  19 ERROR_WRITE_PROTECT
    {EBUSY, 32},                               //  32 ERROR_SHARING_VIOLATION
    {ETXTBSY, 32},                             //  32
    {ENOSYS, 50},                              //  50 ERROR_NOT_SUPPORTED
    {EOPNOTSUPP, 50},                          //  50 (ENOTSUP is the same value)
    {ENODEV, 55},                              //  55 ERROR_DEV_NOT_EXIST
    {ENXIO, 55},                               //  55
    {ENOTCONN, 55},                            //  55 (a FUSE daemon that went away)
    {EINVAL, 87},                              //  87 ERROR_INVALID_PARAMETER
    {ENOSPC, 112},                             // 112 ERROR_DISK_FULL
    {EILSEQ, 123},                             // 123 ERROR_INVALID_NAME
    {ENOTEMPTY, 145},                          // 145 ERROR_DIR_NOT_EMPTY
    {ENAMETOOLONG, 206},                       // 206 ERROR_FILENAME_EXCED_RANGE
    {EFBIG, 223},                              // 223 ERROR_FILE_TOO_LARGE
    {EISDIR, 336},                             // 336 ERROR_DIRECTORY_NOT_SUPPORTED
    {EIO, 1117},                               // 1117 ERROR_IO_DEVICE
    {EMLINK, 1142},                            // 1142 ERROR_TOO_MANY_LINKS
    {EINTR, 1223},                             // 1223 ERROR_CANCELLED
    {ECANCELED, 1223},                         // 1223
    {EDQUOT, 1295},                            // 1295 ERROR_DISK_QUOTA_EXCEEDED
    {ETIMEDOUT, 1460},                         // 1460 ERROR_TIMEOUT
    {ELOOP, 1921},                             // 1921 ERROR_CANT_RESOLVE_FILENAME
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

std::int32_t win32CodeFromErrno(int errnoValue)
{
    if (errnoValue == 0)
        return 0;
    for (const ErrnoMapping& row : kErrnoToWin32) {
        if (row.errnoValue == errnoValue)
            return row.code;
    }
    // Negative numbers are no Win32 error, so an unknown errno can never be
    // mistaken for a row of the message table, and the number stays readable.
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
