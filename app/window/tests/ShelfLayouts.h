#pragma once
// What the shelf tests make their window records of: new identifiers, module records and the
// four-key layout of one split ("0" side by side, "1" priorities, "2" running totals, "3" entries).

#include "QOPluginSettings.h"

#include <QUuid>
#include <QVariantMap>

inline QString newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

inline QOPluginSettingsPtr moduleRecord(const QString &bundle)
{
    QOPluginSettingsPtr record = QOPluginSettings::create();
    record->setBundleIdentifier(bundle);
    return record;
}

inline QVariantMap layout(bool sideBySide, const QVariantList &priorities, const QVariantList &totals, const QVariantList &entries)
{
    return {{"0", sideBySide}, {"1", priorities}, {"2", totals}, {"3", entries}};
}
