#pragma once
// An error as the store reports it: a domain, a code, a description, a recovery suggestion and the
// error that caused it. description() gives the one-line form used in log lines.
//
// Record values that fail their checks are validation errors: one is reported as it is, several at
// once as one error of kQOValidationMultipleErrorsCode that holds them (detailedErrors).

#include <QString>
#include <memory>
#include <vector>

inline const QString kQOCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr int kQOValidationErrorCode = 1550;            // one value of a record failed its check
constexpr int kQOValidationMultipleErrorsCode = 1560;   // several at once, in detailedErrors

struct QOError {
    QString domain;
    int code = 0;
    QString localizedDescription;
    QString localizedRecoverySuggestion;
    std::shared_ptr<const QOError> underlyingError;
    std::vector<QOError> detailedErrors;

    bool isNull() const { return domain.isEmpty(); }
    // "Error Domain=<domain> Code=<code> "<description>" (<suggestion>) [underlying: ...]"
    QString description() const;

    // An error of a failed system call: the "NSPOSIXErrorDomain" with errno and strerror.
    static QOError posixError(int errnum, const QString &path = {});
    // One validation error: the record's kind, the key and why its value was refused.
    static QOError validationError(const QString &entity, const QString &key, const QString &reason);
    // The report of validation errors: a single one as it is, several as one error holding them;
    // a null error for none.
    static QOError validationErrors(std::vector<QOError> errors);
};
