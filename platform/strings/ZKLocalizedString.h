#pragma once
// Every text shown to the user is looked up by its English wording in a named table
// ("default", "menuBar", "preferencesUI", "modulePlugins", "preview", ...). A table is a Qt
// translation context: with no translation installed the English text is the answer.
//
// Format strings keep the placeholders the texts are written with; ZKStringWithFormat fills them
// safely: %@ (any value), %d %i %ld %lld %lu %llu %u %zu (whole numbers), %f %.Nf %lf %.Nlf %g
// (numbers), %s (text), %c, %x, %% and positional forms like %1$@. A placeholder with no argument
// (or an argument of the wrong kind) gives an empty or converted text, never a crash or a read of
// memory that was not passed.

#include <QString>
#include <QStringList>
#include <QVariant>

QString ZKLocalizedString(const QString &english, const QString &table = QStringLiteral("default"));
// Localizes a list of titles in one table (the titles of a view or window).
QStringList ZKLocalizedStrings(const QStringList &english, const QString &table = QStringLiteral("default"));

QString ZKStringWithFormatList(const QString &format, const QVariantList &args);

template <class... Args>
QString ZKStringWithFormat(const QString &format, Args &&...args)
{
    return ZKStringWithFormatList(format, QVariantList{QVariant::fromValue(std::forward<Args>(args))...});
}
