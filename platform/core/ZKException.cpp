#include "ZKException.h"

ZKException::ZKException(const QString &name, const QString &reason)
    : std::runtime_error((name + QStringLiteral(": ") + reason).toStdString()), m_name(name), m_reason(reason)
{
}

void ZKException::raise(const QString &name, const QString &reason)
{
    throw ZKException(name, reason);
}
