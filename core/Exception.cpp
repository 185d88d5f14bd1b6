#include "core/Exception.h"

#include "core/IoErrorTexts.h"

namespace marv {

EInOutError::EInOutError(std::int32_t code)
    : Exception(ioErrorText(code)), m_code(code)
{
}

void raiseInOutErrorFromErrno(int errnoValue)
{
    throw EInOutError(messageCodeFromErrno(errnoValue));
}

} // namespace marv
