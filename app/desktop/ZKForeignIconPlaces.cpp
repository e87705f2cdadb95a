/*
 * Runs the gio tool on a folder and turns its listing into a map from file name to icon position.
 * readAsync() puts read() on the global thread pool, read() gathers the output within limits of
 * time and size and passes it to parse(), and the result returns through a call queued to the
 * application's thread. A failure on the way becomes an empty map, for which `done` is not called
 * at all.
 */
#include "ZKForeignIconPlaces.h"

#include "ZKLog.h"

#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QCoreApplication>
#include <QElapsedTimer>

QHash<QString, QPoint> ZKForeignIconPlaces::parse(const QByteArray &output)
{
    // Six digits at most keep toInt() from overflowing, but still allow 999999, so kLimit is
    // tested separately. The value must end at white space or the line's end: "64,128" matches,
    // "64,128.5" does not.
    static const QRegularExpression kPosition(
        QStringLiteral("(?:^|\\s)metadata::(?:nautilus|caja|nemo)-icon-position=(-?\\d{1,6}),(-?\\d{1,6})(?:\\s|$)"));
    constexpr int kLimit = 100000;
    QHash<QString, QPoint> places;
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // Drops lines without a tab as well as those with an empty name before it.
        if (tab <= 0)
            continue;
        const QString name = QString::fromUtf8(line.left(tab));
        if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        const QRegularExpressionMatch m = kPosition.match(QString::fromUtf8(line.mid(tab)));
        if (!m.hasMatch())
            continue;
        const int x = m.captured(1).toInt(), y = m.captured(2).toInt();
        if (std::abs(x) > kLimit || std::abs(y) > kLimit)
            continue;
        places.insert(name, QPoint(x, y));
    }
    return places;
}

QHash<QString, QPoint> ZKForeignIconPlaces::read(const QString &folder)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty() || folder.isEmpty())
        return {};
    QProcess process;
    process.setProgram(gio);
    // The "--" ends the options, so a folder whose name starts with a dash is still read as a
    // path.
    process.setArguments({QStringLiteral("list"), QStringLiteral("-a"),
                          QStringLiteral("metadata::nautilus-icon-position,metadata::caja-icon-position,metadata::nemo-icon-position"),
                          QStringLiteral("--"), folder});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kTimeoutMs))
        return {};
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < kTimeoutMs && output.size() <= kMaxOutput) {
        // At least 1 ms, because the time may run out between the loop's test and this call, and a
        // timeout of -1 would wait without end.
        process.waitForReadyRead(int(std::max<qint64>(1, kTimeoutMs - clock.elapsed())));
        output += process.readAllStandardOutput();
    }
    // Takes what was still buffered when the process ended.
    output += process.readAllStandardOutput();
    // Still running means that the time ran out or the output grew past kMaxOutput; a partial
    // listing is thrown away, not parsed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        ZKLog("ZKForeignIconPlaces", "read", QStringLiteral("gio did not answer within %1 ms: no places taken").arg(kTimeoutMs));
        return {};
    }
    // The size is tested again since the last read may have passed the limit just as gio ended.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || output.size() > kMaxOutput)
        return {};
    return parse(output);
}

void ZKForeignIconPlaces::readAsync(const QString &folder, QObject *context, std::function<void(const QHash<QString, QPoint> &)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([folder, guard, done = std::move(done)] {
        const QHash<QString, QPoint> places = read(folder);
        if (places.isEmpty())
            return;
        // The guard is tested inside the queued call, not on the worker, since the context may be
        // deleted while gio runs.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, done, places] {
            if (guard)
                done(places);
        });
    });
}
