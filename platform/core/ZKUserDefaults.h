#pragma once
// The user defaults: the application's settings in one property-list file,
// $XDG_CONFIG_HOME/Ombrix/com.velnor.Ombrix.plist.
//
// - Reads answer the stored value, else the registered (factory) default, else an empty value. A
//   typed read of a stored value that has no reading of that type (text where a number is
//   registered) answers the factory value.
// - Writes change memory at once; the file is written atomically, coalesced (kSaveDelay after the
//   first unsaved change), on a worker thread, and once more at quit (synchronize()).
// - Observers of a key are told its new value on the main thread after each change; the
//   notification "ZKUserDefaultsDidChangeNotification" (object the defaults, changed keys in
//   kZKChangedKeys) follows every change too.
// - A corrupt or unreadable file is moved aside (kept, with a log line) and the defaults start
//   from their factory values; it is never overwritten without being kept.
// Reads and writes may come from any thread; observers and notifications are delivered on the
// thread that wrote.

#include "ZKNotificationCenter.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

inline const QString kZKUserDefaultsDidChangeNotification = QStringLiteral("ZKUserDefaultsDidChangeNotification");

class ZKUserDefaults {
public:
    static constexpr double kSaveDelay = 0.5;   // seconds; many changes in a burst make one write

    static ZKUserDefaults &standardUserDefaults();
    static QString standardFilePath();

    explicit ZKUserDefaults(const QString &filePath);
    ~ZKUserDefaults();   // writes what is unsaved
    ZKUserDefaults(const ZKUserDefaults &) = delete;
    ZKUserDefaults &operator=(const ZKUserDefaults &) = delete;

    void registerDefaults(const QVariantMap &factoryDefaults);
    QVariantMap registeredDefaults() const;

    QVariant objectForKey(const QString &key) const;
    bool hasStoredValue(const QString &key) const;
    QString stringForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QStringList stringArrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    // An invalid QVariant removes the key. The value must have a property-list form.
    void setObject(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool v) { setObject(key, v); }
    void setInteger(const QString &key, qint64 v) { setObject(key, v); }
    void setDouble(const QString &key, double v) { setObject(key, v); }
    void removeObjectForKey(const QString &key) { setObject(key, QVariant()); }

    // Tells `handler` the key's new effective value after each change of it.
    [[nodiscard]] ZKObservation observeKey(const QString &key, std::function<void(const QVariant &)> handler);
    void observeKey(QObject *owner, const QString &key, std::function<void(const QVariant &)> handler);

    // Writes unsaved changes now and waits for the write; false when it failed.
    bool synchronize();
    QString filePath() const;
    // Where a corrupt file was moved at load, or empty.
    QString movedAsidePath() const;

private:
    template <class T, class Convert>
    T readTyped(const QString &key, Convert convert, T fallback) const;

    struct Private;
    std::unique_ptr<Private> d;
};
