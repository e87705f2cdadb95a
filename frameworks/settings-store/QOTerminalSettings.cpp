/*
 * Describes the terminal's options to the settings store: their types, the keys that are compared
 * and followed, and their default values. The defaults are read from the user defaults on each
 * call, with nothing cached here, and fonts and colours are unpacked from archives with a fallback
 * for each. The lists are tied together by position, so a new option has to go into the same place
 * in the keys and in the values.
 */
#include "QOTerminalSettings.h"

#include "QOValueArchive.h"
#include "ZKUserDefaults.h"

#include <QFontDatabase>
#include <QGuiApplication>


namespace {
// Used only when the defaults hold no usable archive (the shell registers factory values).
QFont fallbackFont()
{
    // The font database needs a running QGuiApplication. Under a plain core application, or with
    // none, the cast gives null and a font is named by hand, with a style hint that steers
    // substitution to a typewriter face when "Monospace" is missing.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont f(QStringLiteral("Monospace"), 12);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

// An absent or undecodable value yields an empty optional, so the record still gets a real font,
// never an invalid variant.
QVariant fontDefault(const ZKUserDefaults &d, const QString &key)
{
    return QVariant::fromValue(QOValueArchive::fontFromDefaultsValue(d.objectForKey(key)).value_or(fallbackFont()));
}

QVariant colorDefault(const ZKUserDefaults &d, const QString &key, const QColor &fallback)
{
    return QVariant::fromValue(QOValueArchive::colorFromDefaultsValue(d.objectForKey(key)).value_or(fallback));
}
} // namespace

QList<QOAttributeDescription> QOTerminalSettings::declaredAttributes()
{
    using T = QOAttributeType;
    return {
        {QStringLiteral("useOptionAsMeta"), T::Boolean},   {QStringLiteral("deleteSendsControlH"), T::Boolean},
        {QStringLiteral("doCopyOnSelect"), T::Boolean},    {QStringLiteral("middleClickPaste"), T::Boolean},
        {QStringLiteral("font"), T::Font},                 {QStringLiteral("shouldAntiAlias"), T::Boolean},
        {QStringLiteral("foregroundColor"), T::Color},     {QStringLiteral("backgroundColor"), T::Color},
        {QStringLiteral("cursorColor"), T::Color},         {QStringLiteral("selectionColor"), T::Color},
        {QStringLiteral("cursorShape"), T::Integer},       {QStringLiteral("runsStartupCommand"), T::Boolean},
        {QStringLiteral("startupCommand"), T::String},
    };
}

// The order matters: observedKeys takes a leading slice of this list, and defaults gives its
// values in the same sequence.
QStringList QOTerminalSettings::storedKeys()
{
    return {QStringLiteral("useOptionAsMeta"), QStringLiteral("deleteSendsControlH"), QStringLiteral("doCopyOnSelect"),
            QStringLiteral("middleClickPaste"), QStringLiteral("font"), QStringLiteral("shouldAntiAlias"),
            QStringLiteral("foregroundColor"), QStringLiteral("backgroundColor"), QStringLiteral("cursorColor"),
            QStringLiteral("selectionColor"), QStringLiteral("cursorShape"), QStringLiteral("runsStartupCommand"),
            QStringLiteral("startupCommand")};
}

QStringList QOTerminalSettings::observedKeys()
{
    // Keeps the first eleven keys, useOptionAsMeta to cursorShape, and leaves out
    // runsStartupCommand and startupCommand. A key inserted before those two pushes cursorShape
    // out of the slice unless the count is raised as well.
    return storedKeys().mid(0, 11);
}

QVariantList QOTerminalSettings::defaults()
{
    const ZKUserDefaults &d = ZKUserDefaults::standardUserDefaults();
    // Fetched untyped so that its type can be tested below: a missing or non-string value becomes
    // an empty string, which keeps the last entry a string and the list at thirteen values.
    const QVariant command = d.objectForKey(QStringLiteral("ZKTerminalStartupCommand"));
    return {
        d.boolForKey(QStringLiteral("ZKTerminalOptionKeyMeta")),
        d.boolForKey(QStringLiteral("ZKTerminalDeleteCtlrH")),
        d.boolForKey(QStringLiteral("ZKTerminalCopyOnSelect")),
        d.boolForKey(QStringLiteral("ZKTerminalMiddleClickPaste")),
        fontDefault(d, QStringLiteral("ZKTerminalFont")),
        d.boolForKey(QStringLiteral("ZKTerminalAntialias")),
        colorDefault(d, QStringLiteral("ZKTerminalTextColor"), QColor(Qt::black)),
        colorDefault(d, QStringLiteral("ZKTerminalBackgroundColor"), QColor(Qt::white)),
        colorDefault(d, QStringLiteral("ZKTerminalCursorColor"), QColor(Qt::gray)),
        colorDefault(d, QStringLiteral("ZKTerminalSelectionColor"), QColor(179, 215, 255)),
        d.integerForKey(QStringLiteral("ZKTerminalCursorShape")),
        d.boolForKey(QStringLiteral("ZKTerminalRunCommandOnStart")),
        command.metaType().id() == QMetaType::QString ? command : QVariant(QString()),
    };
}

// Known to the store as soon as the library is loaded (after the constants above exist).
QO_REGISTER_ENTITY(QOTerminalSettings)
