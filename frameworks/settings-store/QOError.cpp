#include "QOError.h"

#include <cstring>

QString QOError::description() const
{
    QString s = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domain).arg(code).arg(localizedDescription);
    if (!localizedRecoverySuggestion.isEmpty())
        s += QStringLiteral(" (%1)").arg(localizedRecoverySuggestion);
    if (underlyingError)
        s += QStringLiteral(" [underlying: %1]").arg(underlyingError->description());
    return s;
}

QOError QOError::posixError(int errnum, const QString &path)
{
    QOError e;
    e.domain = QStringLiteral("NSPOSIXErrorDomain");
    e.code = errnum;
    e.localizedDescription = QString::fromLocal8Bit(std::strerror(errnum));
    if (!path.isEmpty())
        e.localizedDescription += QStringLiteral(": \"%1\"").arg(path);
    return e;
}
