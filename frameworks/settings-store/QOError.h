#pragma once
// An error as the store reports it: a domain, a code, a description, a recovery suggestion and the
// error that caused it. description() gives the one-line form used in log lines.

#include <QString>
#include <memory>

struct QOError {
    QString domain;
    int code = 0;
    QString localizedDescription;
    QString localizedRecoverySuggestion;
    std::shared_ptr<const QOError> underlyingError;

    bool isNull() const { return domain.isEmpty(); }
    // "Error Domain=<domain> Code=<code> "<description>" (<suggestion>) [underlying: ...]"
    QString description() const;

    // An error of a failed system call: the "NSPOSIXErrorDomain" with errno and strerror.
    static QOError posixError(int errnum, const QString &path = {});
};
