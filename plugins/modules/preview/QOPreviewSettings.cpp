/*
 * Supplies the default values of the preview record, tells whether a record still holds them, and
 * announces the kind of preview shown. Keys and defaults are two parallel lists matched by
 * position, so a new setting must go to the same place in both. The preview tag stays outside
 * these lists and is passed on by notification instead.
 */
#include "QOPreviewSettings.h"

#include "QOModuleMainView.h"
#include "ZKNotificationCenter.h"

#include <QFontDatabase>
#include <QGuiApplication>

QO_REGISTER_ENTITY(QOPreviewSettings)

namespace {
QFont fixedPitchFont()
{
    // The font database needs a GUI application; under a plain core application a named monospace
    // font is used.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont f(QStringLiteral("Monospace"), 10);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}
} // namespace

QList<QOAttributeDescription> QOPreviewSettings::declaredAttributes()
{
    using T = QOAttributeType;
    return {
        {QStringLiteral("showsHtmlAsText"), T::Boolean},       {QStringLiteral("showsRtfAsText"), T::Boolean},
        {QStringLiteral("textEncoding"), T::Integer},          {QStringLiteral("textFont"), T::Font},
        {QStringLiteral("colorizesSyntax"), T::Boolean},       {QStringLiteral("colorSyntaxTheme"), T::String},
        {QStringLiteral("displaysPDFPageBreaks"), T::Boolean}, {QStringLiteral("autoresizesPDF"), T::Boolean},
        {QStringLiteral("pdfDisplayMode"), T::Integer},        {QStringLiteral("allowsOversizing"), T::Boolean},
        {QStringLiteral("autoplaysMedia"), T::Boolean},        {QStringLiteral("backgroundColor"), T::Color},
    };
}

QStringList QOPreviewSettings::storedKeys()
{
    return {QStringLiteral("showsHtmlAsText"),  QStringLiteral("showsRtfAsText"),        QStringLiteral("textEncoding"),
            QStringLiteral("textFont"),         QStringLiteral("colorizesSyntax"),       QStringLiteral("colorSyntaxTheme"),
            QStringLiteral("displaysPDFPageBreaks"), QStringLiteral("autoresizesPDF"),  QStringLiteral("pdfDisplayMode"),
            QStringLiteral("allowsOversizing"), QStringLiteral("autoplaysMedia"),        QStringLiteral("backgroundColor")};
}

QVariantList QOPreviewSettings::defaults()
{
    // Built once, on the first call. Entry 3, the fixed-pitch font, belongs to key 3, textFont;
    // integers are qint64, as the setters store them.
    static const QVariantList values = {
        false, false, qint64(0), QVariant::fromValue(fixedPitchFont()), true, QString(), true, true, qint64(1), false, false,
        QVariant::fromValue(QColor(Qt::white)),
    };
    return values;
}

bool QOPreviewSettings::isDefault(bool inInfoHost) const
{
    if (!inInfoHost)
        return QOSettings::isDefault(false);
    const QStringList keys = storedKeys();
    QVariantList values = defaults();
    // Only the local copy changes. This relies on backgroundColor staying the last key.
    values.last() = QVariant::fromValue(QOModuleColors::windowBackgroundColor());
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (valueForKey(keys.at(i)) != values.at(i))
            return false;
    return true;
}

void QOPreviewSettings::setPreviewTag(quint64 tag)
{
    // Stored before posting, so that an observer reading previewTag() gets the new kind.
    m_previewTag = tag;
    ZKNotificationCenter::defaultCenter().post(kQOPreviewTagChangedNotification, this);
}
