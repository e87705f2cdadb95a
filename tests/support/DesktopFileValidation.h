#pragma once
// desktop-file-validate's verdict on a desktop entry: empty when the entry is sound, else what the
// tool said (or that it did not run).

#include <QProcess>
#include <QString>

inline QString desktopFileValidation(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("desktop-file-validate"), {path});
    if (!p.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not run");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}
