/*
 * Makes errors for failed system calls and refused values, and renders an error as text.
 * validationErrors folds a list of them into one error, whose detailedErrors then own the entries.
 */
#include "QOError.h"

#include "ZKLocalizedString.h"

#include <cstring>

QString QOError::description() const
{
    QString s = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domain).arg(code).arg(localizedDescription);
    if (!localizedRecoverySuggestion.isEmpty())
        s += QStringLiteral(" (%1)").arg(localizedRecoverySuggestion);
    // The cause is rendered by this same method, so a chain of causes nests in brackets down to
    // its end. detailedErrors are not part of the text.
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

QOError QOError::validationError(const QString &entity, const QString &key, const QString &reason)
{
    QOError e;
    e.domain = kQOCocoaErrorDomain;
    e.code = kQOValidationErrorCode;
    e.localizedDescription = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("The value \"%@\" of a \"%@\" record is not valid: %@")),
                                                key, entity, reason);
    return e;
}

QOError QOError::validationErrors(std::vector<QOError> errors)
{
    // A default QOError has an empty domain, which is what isNull() tests.
    if (errors.empty())
        return {};
    // The list was taken by value, so its only entry can be moved out, with no enclosing error
    // around it.
    if (errors.size() == 1)
        return std::move(errors.front());
    QOError e;
    e.domain = kQOCocoaErrorDomain;
    e.code = kQOValidationMultipleErrorsCode;
    e.localizedDescription = ZKLocalizedString(QStringLiteral("Multiple validation errors occurred."));
    e.detailedErrors = std::move(errors);
    return e;
}
