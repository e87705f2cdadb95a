/*
 * Builds the "-[Class method] detail" line and logs it as a warning, with noquote() keeping Qt
 * from quoting and escaping the text.
 */
#include "ZKLog.h"

Q_LOGGING_CATEGORY(lcOmbrix, "ombrix")

QString ZKLogLine(const char *cls, const char *method, const QString &detail)
{
    QString line = QStringLiteral("-[%1 %2]").arg(QLatin1String(cls), QLatin1String(method));
    if (!detail.isEmpty())
        line += QLatin1Char(' ') + detail;
    return line;
}

void ZKLog(const char *cls, const char *method, const QString &detail)
{
    qCWarning(lcOmbrix).noquote() << ZKLogLine(cls, method, detail);
}
