#pragma once
// The preview module's settings record: how HTML and RTF show, the text encoding (0: detected), the
// text font, syntax colouring and its theme ("" our light theme), the PDF page layout, film
// playback and the background. previewTag, the kind of preview shown last, is held in memory only.

#include "QOSettings.h"

#include <QColor>
#include <QFont>

// Posted on the default centre each time previewTag is set (object: the record).
inline const QString kQOPreviewTagChangedNotification = QStringLiteral("QOPreviewTagChanged");

class QOPreviewSettings : public QOSettingsClass<QOPreviewSettings> {
public:
    // What previewTag holds.
    enum PreviewTag : quint64 {
        HTML = 0, RTF = 1, RTFD = 2, TextClipping = 3, PlainText = 4, PDF = 5, Image = 6, Movie = 7, Audio = 8,
        WebArchive = 9, Flash = 10, Other = 11,
    };

    static QString className() { return QStringLiteral("QOPreviewSettings"); }
    static QList<QOAttributeDescription> declaredAttributes();
    static QVariantList defaults();
    static QStringList storedKeys();
    static QStringList restorableKeys() { return storedKeys(); }
    static QStringList observedKeys() { return {}; }

    // In an info or inspector host a record counts as default with the window background.
    bool isDefault(bool inInfoHost) const override;

    bool showsHtmlAsText() const { return valueForKey(QStringLiteral("showsHtmlAsText")).toBool(); }
    void setShowsHtmlAsText(bool v) { setValue(v, QStringLiteral("showsHtmlAsText")); }
    bool showsRtfAsText() const { return valueForKey(QStringLiteral("showsRtfAsText")).toBool(); }
    void setShowsRtfAsText(bool v) { setValue(v, QStringLiteral("showsRtfAsText")); }
    quint32 textEncoding() const { return quint32(valueForKey(QStringLiteral("textEncoding")).toLongLong()); }
    void setTextEncoding(quint32 v) { setValue(qint64(v), QStringLiteral("textEncoding")); }
    QFont textFont() const { return valueForKey(QStringLiteral("textFont")).value<QFont>(); }
    void setTextFont(const QFont &v) { setValue(v, QStringLiteral("textFont")); }
    bool colorizesSyntax() const { return valueForKey(QStringLiteral("colorizesSyntax")).toBool(); }
    void setColorizesSyntax(bool v) { setValue(v, QStringLiteral("colorizesSyntax")); }
    QString colorSyntaxTheme() const { return valueForKey(QStringLiteral("colorSyntaxTheme")).toString(); }
    void setColorSyntaxTheme(const QString &v) { setValue(v, QStringLiteral("colorSyntaxTheme")); }
    bool displaysPDFPageBreaks() const { return valueForKey(QStringLiteral("displaysPDFPageBreaks")).toBool(); }
    void setDisplaysPDFPageBreaks(bool v) { setValue(v, QStringLiteral("displaysPDFPageBreaks")); }
    bool autoresizesPDF() const { return valueForKey(QStringLiteral("autoresizesPDF")).toBool(); }
    void setAutoresizesPDF(bool v) { setValue(v, QStringLiteral("autoresizesPDF")); }
    qint16 pdfDisplayMode() const { return qint16(valueForKey(QStringLiteral("pdfDisplayMode")).toLongLong()); }
    void setPdfDisplayMode(qint16 v) { setValue(qint64(v), QStringLiteral("pdfDisplayMode")); }
    bool allowsOversizing() const { return valueForKey(QStringLiteral("allowsOversizing")).toBool(); }
    void setAllowsOversizing(bool v) { setValue(v, QStringLiteral("allowsOversizing")); }
    bool autoplaysMedia() const { return valueForKey(QStringLiteral("autoplaysMedia")).toBool(); }
    void setAutoplaysMedia(bool v) { setValue(v, QStringLiteral("autoplaysMedia")); }
    QColor backgroundColor() const { return valueForKey(QStringLiteral("backgroundColor")).value<QColor>(); }
    void setBackgroundColor(const QColor &v) { setValue(v, QStringLiteral("backgroundColor")); }

    quint64 previewTag() const { return m_previewTag; }
    void setPreviewTag(quint64 tag);

private:
    quint64 m_previewTag = Other;
};
