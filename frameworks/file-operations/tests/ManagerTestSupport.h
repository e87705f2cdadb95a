#pragma once
// Waiting for an action token's notification on the main thread, and looking at its results.

#include "ActionTokenWait.h"
#include "QOFileOperationKeys.h"
#include "ZKFileDesc.h"
#include "TestDir.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

inline QByteArray N(const QString &s) { return QFile::encodeName(s); }
inline QUrl U(const QString &s) { return QUrl::fromLocalFile(s); }
inline ZKFileDescPtr D(const QString &s) { return ZKFileDesc::descNoResolve(s); }

inline QStringList paths(const QVariant &v)
{
    QStringList out;
    for (const QVariant &u : v.toList())
        out << u.toUrl().toLocalFile();
    return out;
}
