/*
 * Turns an errno into the exception to throw: its message code picks the text, while the reason
 * keeps the raw errno and the file name.
 */
#include "core/Exception.h"

#include "core/IoErrorTexts.h"

namespace marv {

EInOutError::EInOutError(std::int32_t code, InOutReason reason)
    : Exception(ioErrorText(code)), m_code(code), m_reason(std::move(reason))
{
}

void raiseInOutErrorFromErrno(int errnoValue, std::string fileName)
{
    InOutReason reason;
    reason.errnoValue = errnoValue;
    reason.fileName = std::move(fileName);
    throw EInOutError(messageCodeFromErrno(errnoValue), std::move(reason));
}

} // namespace marv
