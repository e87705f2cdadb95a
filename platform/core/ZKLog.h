#pragma once
// Diagnostics in the form every part of Ombrix uses: "-[Class method] detail".
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcOmbrix)

// Logs "-[cls method] detail" as a warning on the "ombrix" category (stderr / the journal).
void ZKLog(const char *cls, const char *method, const QString &detail);
// The same text without logging it, for messages that also go elsewhere.
QString ZKLogLine(const char *cls, const char *method, const QString &detail);
