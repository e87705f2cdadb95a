#include "PerTestReset.h"

#include "TestDir.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QList>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QList<std::function<void()>> &resets()
{
    static QList<std::function<void()>> all;
    return all;
}

QHash<QByteArray, QByteArray> &keptEnvironment()
{
    static QHash<QByteArray, QByteArray> kept;
    return kept;
}

QHash<QByteArray, QByteArray> currentEnvironment()
{
    QHash<QByteArray, QByteArray> now;
    for (char **e = environ; e && *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        if (eq)
            now.insert(QByteArray(*e, eq - *e), QByteArray(eq + 1));
    }
    return now;
}

} // namespace

PerTestReset::PerTestReset(std::function<void()> reset)
{
    resets().append(std::move(reset));
}

void PerTestReset::keepEnvironment()
{
    keptEnvironment() = currentEnvironment();
}

void PerTestReset::runAll()
{
    // Only what differs is touched: a variable left as it was is never rewritten under a worker
    // that may be reading it.
    const QHash<QByteArray, QByteArray> &kept = keptEnvironment();
    const QHash<QByteArray, QByteArray> now = currentEnvironment();
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!kept.contains(it.key()))
            ::unsetenv(it.key().constData());
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        if (now.value(it.key(), QByteArray()) != it.value() || !now.contains(it.key()))
            ::setenv(it.key().constData(), it.value().constData(), 1);
    // The trash of the tests' home, which every test that trashes something fills, is new for each
    // test as on a fresh account (names in it no longer depend on what earlier tests trashed).
    QDir(testRoot() + QStringLiteral("/home/.local/share/Trash")).removeRecursively();
    for (const std::function<void()> &reset : resets())
        reset();
}
