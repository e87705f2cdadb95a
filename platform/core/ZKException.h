#pragma once
#include <QString>
#include <stdexcept>

// A programming error: a name ("QOBadInitializerException", "must call clearDelegate", ...) and a reason.
class ZKException : public std::runtime_error {
public:
    ZKException(const QString &name, const QString &reason);
    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    [[noreturn]] static void raise(const QString &name, const QString &reason);

private:
    QString m_name;
    QString m_reason;
};
