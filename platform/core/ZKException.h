#pragma once
#include <QString>
#include <stdexcept>

// A programming error: a name ("QOBadInitializerException", "must call clearDelegate", ...) and a reason.
// Never thrown from a destructor: see ZKRequireDelegateCleared.
class ZKException : public std::runtime_error {
public:
    ZKException(const QString &name, const QString &reason);
    const QString &name() const { return m_name; }
    const QString &reason() const { return m_reason; }
    [[noreturn]] static void raise(const QString &name, const QString &reason);
    // "must subclass" for an abstract method.
    [[noreturn]] static void raiseMustSubclass(const char *cls);

private:
    QString m_name;
    QString m_reason;
};

// For objects that hold a non-owning delegate: their owner must clear it before releasing them.
// Called from a destructor, so it cannot throw: it logs the exception's name and reason and, in
// debug builds, asserts.
void ZKRequireDelegateCleared(const void *delegate, const char *cls,
                              const char *exceptionName = "must call clearDelegate");
