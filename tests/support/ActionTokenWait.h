#pragma once
// Waiting for an action token's notification on the main thread (for tests of targets that link
// the file-operations library).

#include "ZKActionToken.h"
#include "ZKNotificationCenter.h"

#include <QStringList>
#include <QTest>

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

// The name of the token's notification ("kActionTokenNotificationName" or
// "kActionTokenFailedNotificationName"), or an empty string when none came in time.
inline QString waitForActionToken(const ZKActionTokenPtr &token, int ms = 30000)
{
    return TokenWaiter(token).wait(ms);
}
