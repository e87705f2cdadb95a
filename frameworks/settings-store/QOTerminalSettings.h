/*
 * Gives typed access to a terminal's options over one generic key-value record. A getter or setter
 * passes a key string to valueForKey() or setValue() of the base class and converts through
 * QVariant, so the class needs no data members of its own. The static functions describe the
 * record to QOSettingsClass: its entity name, attributes, starting values and key lists. A new
 * option needs an accessor pair here and the same key among the declared attributes, because an
 * undeclared key throws.
 */
#pragma once
// The terminal's options as a settings record. A new record starts from the values the
// preferences last wrote to the user defaults (read each time `defaults()` is asked).

#include "QOSettings.h"

#include <QColor>
#include <QFont>

class QOTerminalSettings : public QOSettingsClass<QOTerminalSettings> {
public:
    static QString className() { return QStringLiteral("QOTerminalSettings"); }
    static QList<QOAttributeDescription> declaredAttributes();
    static QVariantList defaults();
    static QStringList storedKeys();
    // Whatever is stored can also be restored: a key added to storedKeys() joins this list by
    // itself.
    static QStringList restorableKeys() { return storedKeys(); }
    static QStringList observedKeys();   // all but the start-up command and its switch

    bool useOptionAsMeta() const { return valueForKey(QStringLiteral("useOptionAsMeta")).toBool(); }
    void setUseOptionAsMeta(bool v) { setValue(v, QStringLiteral("useOptionAsMeta")); }
    bool deleteSendsControlH() const { return valueForKey(QStringLiteral("deleteSendsControlH")).toBool(); }
    void setDeleteSendsControlH(bool v) { setValue(v, QStringLiteral("deleteSendsControlH")); }
    bool doCopyOnSelect() const { return valueForKey(QStringLiteral("doCopyOnSelect")).toBool(); }
    void setDoCopyOnSelect(bool v) { setValue(v, QStringLiteral("doCopyOnSelect")); }
    bool middleClickPaste() const { return valueForKey(QStringLiteral("middleClickPaste")).toBool(); }
    void setMiddleClickPaste(bool v) { setValue(v, QStringLiteral("middleClickPaste")); }
    // value<QFont>() gives a default-constructed QFont, not an error, when the variant holds
    // nothing that converts to a font.
    QFont font() const { return valueForKey(QStringLiteral("font")).value<QFont>(); }
    void setFont(const QFont &v) { setValue(v, QStringLiteral("font")); }
    bool shouldAntiAlias() const { return valueForKey(QStringLiteral("shouldAntiAlias")).toBool(); }
    void setShouldAntiAlias(bool v) { setValue(v, QStringLiteral("shouldAntiAlias")); }
    // A value that does not convert to a colour comes out as an invalid QColor, which isValid()
    // tells apart from black.
    QColor foregroundColor() const { return valueForKey(QStringLiteral("foregroundColor")).value<QColor>(); }
    void setForegroundColor(const QColor &v) { setValue(v, QStringLiteral("foregroundColor")); }
    QColor backgroundColor() const { return valueForKey(QStringLiteral("backgroundColor")).value<QColor>(); }
    void setBackgroundColor(const QColor &v) { setValue(v, QStringLiteral("backgroundColor")); }
    QColor cursorColor() const { return valueForKey(QStringLiteral("cursorColor")).value<QColor>(); }
    void setCursorColor(const QColor &v) { setValue(v, QStringLiteral("cursorColor")); }
    QColor selectionColor() const { return valueForKey(QStringLiteral("selectionColor")).value<QColor>(); }
    void setSelectionColor(const QColor &v) { setValue(v, QStringLiteral("selectionColor")); }
    // A plain integer: neither accessor checks its range.
    qint64 cursorShape() const { return valueForKey(QStringLiteral("cursorShape")).toLongLong(); }
    void setCursorShape(qint64 v) { setValue(v, QStringLiteral("cursorShape")); }
    // Separate from startupCommand: storing a command does not turn this switch on.
    bool runsStartupCommand() const { return valueForKey(QStringLiteral("runsStartupCommand")).toBool(); }
    void setRunsStartupCommand(bool v) { setValue(v, QStringLiteral("runsStartupCommand")); }
    QString startupCommand() const { return valueForKey(QStringLiteral("startupCommand")).toString(); }
    void setStartupCommand(const QString &v) { setValue(v, QStringLiteral("startupCommand")); }
};
