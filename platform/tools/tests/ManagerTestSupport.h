#pragma once
// Waiting for an action token's notification on the main thread, and looking at its results.

#include "QOFileOperationKeys.h"
#include "ZKActionToken.h"
#include "ZKFileDesc.h"
#include "ZKNotificationCenter.h"
#include "TestDir.h"

#include <QFile>
#include <QTest>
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

// Observes both notifications for one token.
class TokenWaiter {
public:
    explicit TokenWaiter(ZKActionTokenPtr token) : m_token(std::move(token))
    {
        auto record = [this](const ZKNotification &n) {
            if (ZKActionTokenFromUserInfo(n.userInfo) == m_token)
                m_names << n.name;
        };
        m_ok = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenNotificationName, nullptr, record);
        m_failed = ZKNotificationCenter::defaultCenter().addObserver(kActionTokenFailedNotificationName, nullptr, record);
    }
    // Waits for the token's notification; answers its name (empty when none came).
    QString wait(int msec = 30000)
    {
        (void)QTest::qWaitFor([this] { return !m_names.isEmpty(); }, msec);
        return m_names.value(0);
    }
    int count() const { return int(m_names.size()); }
    const ZKActionTokenPtr &token() const { return m_token; }
    QVariantMap result(int i = 0) const { return m_token->resultDictionaries().value_or(QList<QVariantMap>{}).value(i); }

private:
    ZKActionTokenPtr m_token;
    QStringList m_names;
    ZKObservation m_ok, m_failed;
};
