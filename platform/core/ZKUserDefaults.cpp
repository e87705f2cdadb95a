/*
 * Keeps settings in two layers, stored values and registered factory values, and a lookup falls
 * back from the first to the second. The constructor fills the stored layer from the file;
 * setObject() changes it, tells the writer and then posts one notice for the key and one general
 * notice. The typed getters pass a converter to readTyped(), so the text "42" can serve as a
 * number. One mutex guards both maps, and the writer's snapshot locks it too, so synchronize()
 * must be called without holding it.
 */
#include "ZKUserDefaults.h"
#include "ZKAtomicFile.h"
#include "ZKLog.h"
#include "ZKPropertyList.h"
#include "ZKPropertyListNumber.h"
#include "ZKPropertyListWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

struct ZKUserDefaults::Private {
    mutable std::mutex mutex;
    QString movedAside;
    QVariantMap stored;          // guarded by mutex
    QVariantMap registered;      // guarded by mutex
    // Declared last and so destroyed first: its destructor waits for queued writes while the maps
    // and the mutex still exist.
    ZKPropertyListWriter writer;

    explicit Private(const QString &path)
        : writer(path, ZKUserDefaults::kSaveDelay, ZKPropertyList::Format::Xml,
                 [this] {
                     std::lock_guard lock(mutex);
                     // The map is implicitly shared, so this copy is cheap; the next change to
                     // `stored` detaches from it while the snapshot is held.
                     return QVariant(stored);
                 },
                 "ZKUserDefaults")
    {
    }
};

namespace {
const QString kObserverPrefix = QStringLiteral("ZKUserDefaultsKey:");
}

QString ZKUserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Ombrix/com.velnor.Ombrix.plist");
}

ZKUserDefaults &ZKUserDefaults::standardUserDefaults()
{
    // Lives until the process ends; the final write happens at quit.
    static ZKUserDefaults *defaults = [] {
        auto *d = new ZKUserDefaults(standardFilePath());
        // The connection is made on the first call only, so the application object must exist by
        // then for the save at quit to happen.
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [d] { d->synchronize(); });
        return d;
    }();
    return *defaults;
}

ZKUserDefaults::ZKUserDefaults(const QString &filePath) : d(std::make_unique<Private>(filePath))
{
    // A missing file is the normal first start: the stored layer stays empty and no error is
    // logged.
    if (!QFileInfo::exists(filePath))
        return;
    QString why;
    const QVariant v = ZKPropertyList::readFile(filePath, &why);
    if (v.metaType().id() == QMetaType::QVariantMap) {
        d->stored = v.toMap();
        return;
    }
    // A file that parses but has another root, such as an array, gives no reason of its own.
    if (why.isEmpty())
        why = QStringLiteral("the file does not hold a dictionary");
    d->movedAside = ZKAtomicFile::moveAside(filePath);
    ZKLog("ZKUserDefaults", "load",
          QStringLiteral("unusable defaults file %1 (%2); moved aside to %3, starting from factory defaults")
              .arg(filePath, why, d->movedAside.isEmpty() ? QStringLiteral("(could not move it; it will not be overwritten)") : d->movedAside));
    if (d->movedAside.isEmpty())
        d->writer.setPath(QString());   // keep the bad file: never write over it
}

ZKUserDefaults::~ZKUserDefaults()
{
    // The writer's destructor only waits for writes already queued, so unsaved changes must be
    // handed over here, while the maps still exist.
    synchronize();
}

QString ZKUserDefaults::filePath() const
{
    return d->writer.path();
}

QString ZKUserDefaults::movedAsidePath() const
{
    return d->movedAside;
}

void ZKUserDefaults::registerDefaults(const QVariantMap &factoryDefaults)
{
    std::lock_guard lock(d->mutex);
    // Merges into what is registered: a repeated key takes the newer value and other keys stay.
    // Nothing is written to the file and no notice is posted.
    for (auto it = factoryDefaults.cbegin(); it != factoryDefaults.cend(); ++it)
        d->registered.insert(it.key(), it.value());
}

QVariantMap ZKUserDefaults::registeredDefaults() const
{
    std::lock_guard lock(d->mutex);
    return d->registered;
}

QVariant ZKUserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    auto it = d->stored.constFind(key);
    if (it != d->stored.cend())
        return *it;
    return d->registered.value(key);
}

bool ZKUserDefaults::hasStoredValue(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->stored.contains(key);
}

namespace {
// The readings of a value as the typed getters see it; nothing when it has no such reading.
std::optional<double> asDouble(const QVariant &v)
{
    if (ZKPropertyListIsNumber(v))
        return v.toDouble();
    if (v.metaType().id() == QMetaType::QString) {
        // Spaces around the number are allowed: " 2.5 " reads as 2.5, while "2.5 px" has no
        // reading.
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

// A real as an integer: its whole part, held to the range of the integer (1e300 is the largest
// integer, not a conversion out of range); not a number has no reading.
std::optional<qint64> integerOfReal(double d)
{
    if (std::isnan(d))
        return std::nullopt;
    // 2^63 is the first real past the largest integer; every real below it converts exactly.
    constexpr double kLimit = 9223372036854775808.0;
    if (d >= kLimit)
        return std::numeric_limits<qint64>::max();
    // The comparison is strict because -2^63 is itself a valid qint64. Infinities end at the two
    // limits.
    if (d < -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

std::optional<qint64> asInteger(const QVariant &v)
{
    if (ZKPropertyListIsNumber(v))
        return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float ? integerOfReal(v.toDouble()) : v.toLongLong();
    if (v.metaType().id() == QMetaType::QString) {
        // Whole numbers in text are parsed directly, as a double would round large ones:
        // 9007199254740993 would become 9007199254740992. Text such as "3.7" fails here and goes
        // through asDouble() to give 3.
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return i;
    }
    if (auto d = asDouble(v))
        return integerOfReal(*d);
    return std::nullopt;
}

std::optional<bool> asBool(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    // Other text and numbers count as true when their whole part is not zero: "2" is true, but 0.5
    // becomes 0 and so false.
    if (auto i = asInteger(v))
        return *i != 0;
    return std::nullopt;
}

// Builds a converter that accepts only the listed types and converts nothing, so a number stored
// under a key read as text gives way to the factory value.
template <int... Ids>
std::function<std::optional<QVariant>(const QVariant &)> ofType()
{
    return [](const QVariant &v) -> std::optional<QVariant> {
        if (((v.metaType().id() == Ids) || ...))
            return v;
        return std::nullopt;
    };
}
} // namespace

// A stored value that has no reading of the asked type (text where a number is registered) reads
// as the factory value, as if the user had stored nothing.
template <class T, class Convert>
T ZKUserDefaults::readTyped(const QString &key, Convert convert, T fallback) const
{
    // Both layers are copied under one lock, so they belong to the same moment, and the conversion
    // then runs without it.
    QVariant stored, registered;
    bool hasStored = false;
    {
        std::lock_guard lock(d->mutex);
        auto it = d->stored.constFind(key);
        if ((hasStored = it != d->stored.cend()))
            stored = *it;
        registered = d->registered.value(key);
    }
    if (hasStored)
        if (auto value = convert(stored))
            return T(*value);
    if (auto value = convert(registered))
        return T(*value);
    return fallback;
}

QString ZKUserDefaults::stringForKey(const QString &key) const
{
    // With no text in either layer the invalid QVariant becomes an empty string; the data, array
    // and dictionary getters come out empty in the same way.
    return readTyped<QVariant>(key, ofType<QMetaType::QString>(), QVariant()).toString();
}

bool ZKUserDefaults::boolForKey(const QString &key) const
{
    return readTyped<bool>(key, asBool, false);
}

qint64 ZKUserDefaults::integerForKey(const QString &key) const
{
    return readTyped<qint64>(key, asInteger, 0);
}

double ZKUserDefaults::doubleForKey(const QString &key) const
{
    return readTyped<double>(key, asDouble, 0.0);
}

QByteArray ZKUserDefaults::dataForKey(const QString &key) const
{
    return readTyped<QVariant>(key, ofType<QMetaType::QByteArray>(), QVariant()).toByteArray();
}

QVariantList ZKUserDefaults::arrayForKey(const QString &key) const
{
    return readTyped<QVariant>(key, ofType<QMetaType::QVariantList, QMetaType::QStringList>(), QVariant()).toList();
}

QStringList ZKUserDefaults::stringArrayForKey(const QString &key) const
{
    QStringList out;
    for (const QVariant &v : arrayForKey(key)) {
        // One element that is not text empties the whole result, so callers never get a list with
        // entries silently missing.
        if (v.metaType().id() != QMetaType::QString)
            return {};
        out.append(v.toString());
    }
    return out;
}

QVariantMap ZKUserDefaults::dictionaryForKey(const QString &key) const
{
    return readTyped<QVariant>(key, ofType<QMetaType::QVariantMap>(), QVariant()).toMap();
}

void ZKUserDefaults::setObject(const QString &key, const QVariant &value)
{
    // An invalid value means removal and skips this check. Any other is encoded on its own first,
    // because a value with no property-list form would make the encoding of the whole file fail.
    // The binary form is tried since it is also what the writer falls back to.
    if (value.isValid()) {
        QString why;
        if (ZKPropertyList::toData(QVariantMap{{key, value}}, ZKPropertyList::Format::Binary, &why).isEmpty()) {
            ZKLog("ZKUserDefaults", "setObject:forKey:", QStringLiteral("refused value for \"%1\": %2").arg(key, why));
            return;
        }
    }
    QVariant effective;
    {
        std::lock_guard lock(d->mutex);
        if (value.isValid()) {
            auto it = d->stored.constFind(key);
            // Storing an equal value again causes neither a write nor a notice.
            if (it != d->stored.cend() && *it == value)
                return;
            d->stored.insert(key, value);
            effective = value;
        } else {
            if (!d->stored.remove(key))
                return;
            // After a removal the factory value is in force again, so observers are told that one;
            // it is invalid if none is registered.
            effective = d->registered.value(key);
        }
    }
    // From here on the mutex is free: observers may call the getters, which lock it, and it is not
    // recursive. The map is changed before the change is counted, so a snapshot that counts this
    // change also holds it.
    d->writer.noteChange();
    auto &center = ZKNotificationCenter::defaultCenter();
    center.post(kObserverPrefix + key, this, QVariantMap{{QStringLiteral("value"), effective}});
    center.post(kZKUserDefaultsDidChangeNotification, this, QVariantMap{{kZKChangedKeys, QStringList{key}}});
}

ZKObservation ZKUserDefaults::observeKey(const QString &key, std::function<void(const QVariant &)> handler)
{
    // The handler gets the value carried by the notice and does not read the key again.
    return ZKNotificationCenter::defaultCenter().addObserver(kObserverPrefix + key, this,
        [handler = std::move(handler)](const ZKNotification &n) { handler(n.userInfo.value(QStringLiteral("value"))); });
}

void ZKUserDefaults::observeKey(QObject *owner, const QString &key, std::function<void(const QVariant &)> handler)
{
    ZKNotificationCenter::defaultCenter().addObserver(owner, kObserverPrefix + key, this,
        [handler = std::move(handler)](const ZKNotification &n) { handler(n.userInfo.value(QStringLiteral("value"))); });
}

bool ZKUserDefaults::synchronize()
{
    // Answers false while the path is empty, which is the case after a bad file could not be moved
    // aside.
    return d->writer.synchronize();
}
