/*
 * Checks reads and writes of a record's values against its entity and carries each write to the
 * context and the observers. setValue coerces first, then brackets the change with
 * willChangeValueForKey and didChangeValueForKey, telling the context in between. The two hooks
 * share m_valuesBeforeChange: the first stores the old value there, the second takes it out.
 * Observers are kept per key with a weak token, which didChangeValueForKey checks before it calls
 * them.
 */
#include "QOManagedObject.h"

#include "QOManagedObjectContext.h"
#include "ZKException.h"

QOManagedObject::~QOManagedObject() = default;

bool QOManagedObject::isInserted() const
{
    return m_context && m_context->isInserted(m_objectID);
}

bool QOManagedObject::isUpdated() const
{
    return m_context && m_context->isUpdated(m_objectID);
}

const QOAttributeDescription &QOManagedObject::attributeOrRaise(const QString &key, const char *method) const
{
    if (const QOAttributeDescription *a = m_entity ? m_entity->attribute(key) : nullptr)
        return *a;
    // There is no attribute to return on this path, so it relies on raise not coming back.
    ZKException::raise(QStringLiteral("NSUnknownKeyException"),
                       QStringLiteral("[<%1> %2]: this class is not key value coding-compliant for the key %3.")
                           .arg(m_entity ? m_entity->name : QStringLiteral("?"), QLatin1String(method), key));
}

QVariant QOManagedObject::valueForKey(const QString &key) const
{
    attributeOrRaise(key, "valueForUndefinedKey:");
    return m_values.value(key);
}

void QOManagedObject::setValue(const QVariant &value, const QString &key)
{
    const QOAttributeDescription &a = attributeOrRaise(key, "setValue:forUndefinedKey:");
    QVariant v;
    // Coercion comes before any announcement, so a refused value leaves the record, its observers
    // and the context as they were.
    if (!a.coerce(value, &v))
        ZKException::raise(QStringLiteral("NSInvalidArgumentException"),
                           QStringLiteral("Unacceptable type of value for attribute: property = \"%1\"; desired type = %2; given type = %3.")
                               .arg(key, QOAttributeDescription::typeName(a.type), QString::fromLatin1(value.typeName())));
    willChangeValueForKey(key);
    const QVariant old = m_values.value(key);
    // An invalid result means "no value": the key is removed, and valueForKey then gives an
    // invalid QVariant.
    if (v.isValid())
        m_values.insert(key, v);
    else
        m_values.remove(key);
    // Values filled in by awakeFromFetch are not edits, so they are not recorded for saving;
    // observers are still told.
    if (m_context && !m_awakingFromFetch)
        m_context->objectDidChange(this, key, old);
    didChangeValueForKey(key);
}

void QOManagedObject::setPreset(bool preset)
{
    if (m_preset == preset)
        return;
    m_preset = preset;
    // The empty key tells the context that the row's own flag changed, not an attribute.
    if (m_context)
        m_context->objectDidChange(this, QString(), QVariant());
}

void QOManagedObject::willChangeValueForKey(const QString &key)
{
    const auto it = m_observations.constFind(key);
    if (it == m_observations.cend())
        return;
    for (const Observation &o : *it) {
        // One observer asking for the old value is enough to keep it for the whole round.
        if (o.options & QOKeyValueObservingOld) {
            m_valuesBeforeChange.insert(key, m_values.value(key));
            return;
        }
    }
}

void QOManagedObject::didChangeValueForKey(const QString &key)
{
    const auto it = m_observations.constFind(key);
    if (it == m_observations.cend())
        return;
    const QVariant old = m_valuesBeforeChange.take(key);
    // A copy: observers may add or remove observations while being told.
    const QList<Observation> observations = *it;
    for (const Observation &o : observations) {
        // The token is tested before the raw pointer is used, since an earlier observer in this
        // loop may have destroyed this one.
        if (o.token.expired())
            continue;
        QVariantMap change;
        if (o.options & QOKeyValueObservingNew)
            change.insert(kQOKeyValueChangeNewKey, m_values.value(key));
        if (o.options & QOKeyValueObservingOld)
            change.insert(kQOKeyValueChangeOldKey, old);
        o.observer->observeValueForKeyPath(key, this, change, o.context);
    }
}

void QOManagedObject::addObserver(QOKeyValueObserver *observer, const QString &keyPath, int options, void *context)
{
    if (!observer)
        return;
    m_observations[keyPath].append(Observation{observer, observer->observerToken(), options, context});
    if (options & QOKeyValueObservingInitial) {
        QVariantMap change;
        if (options & QOKeyValueObservingNew)
            change.insert(kQOKeyValueChangeNewKey, m_values.value(keyPath));
        observer->observeValueForKeyPath(keyPath, this, change, context);
    }
}

void QOManagedObject::removeObserver(QOKeyValueObserver *observer, const QString &keyPath)
{
    const auto it = m_observations.find(keyPath);
    if (it == m_observations.end())
        return;
    // Removes the most recent registration of this observer, and any whose observer has gone.
    for (qsizetype i = it->size() - 1; i >= 0; --i) {
        // The address alone is not enough: a new observer can sit where a destroyed one was, so
        // the registration must also be alive.
        if ((*it)[i].observer == observer && !(*it)[i].token.expired()) {
            it->removeAt(i);
            break;
        }
    }
    it->removeIf([](const Observation &o) { return o.token.expired(); });
    // Dropping the empty list lets both change hooks return at their first lookup for this key.
    if (it->isEmpty())
        m_observations.erase(it);
}

int QOManagedObject::observationCount(const QString &keyPath) const
{
    const auto it = m_observations.constFind(keyPath);
    if (it == m_observations.cend())
        return 0;
    return int(std::count_if(it->cbegin(), it->cend(), [](const Observation &o) { return !o.token.expired(); }));
}
