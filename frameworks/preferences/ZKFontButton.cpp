/*
 * Lets a person pick a font and reports it, without changing the button itself. In a bound button
 * the chosen font is stored under the key, and the key's observer then updates the text through
 * fontForKey(). Both the first display and later ones therefore use the same fallbacks.
 */
#include "ZKFontButton.h"

#include "QOFoundation.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QFontDialog>

namespace {
ZKFontButton::Chooser &fontChooser()
{
    static ZKFontButton::Chooser c;
    return c;
}
} // namespace

void ZKFontButton::setChooser(Chooser chooser)
{
    fontChooser() = std::move(chooser);
}

ZKFontButton::ZKFontButton(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &ZKFontButton::setFontUsingFontPanel);
}

void ZKFontButton::setDisplayedFont(const QFont &font)
{
    m_font = font;
    // Gives texts such as "Sans 10.5"; pointSizeF() is -1 for a font sized in pixels.
    setText(QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSizeF()));
}

void ZKFontButton::setFontUsingFontPanel()
{
    std::optional<QFont> chosen;
    if (fontChooser()) {
        chosen = fontChooser()(window(), m_font);
    } else {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, m_font, window());
        // On cancel getFont() returns the font it was given, so only ok tells a choice from a
        // cancel.
        if (ok)
            chosen = font;
    }
    if (chosen)
        Q_EMIT fontChanged(*chosen);
}

QFont ZKFontButton::fontForKey(const QString &key)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (const std::optional<QFont> stored = ZKFontFromPropertyList(defaults.objectForKey(key)))
        return *stored;
    if (const std::optional<QFont> factory = ZKFontFromPropertyList(defaults.registeredDefaults().value(key)))
        return *factory;
    // The last resort when neither value can be read as a font, so there is something to display.
    return QApplication::font();
}

ZKFontButton *ZKFontButton::bindToKey(QWidget *parent, const QString &key)
{
    auto *button = new ZKFontButton(parent);
    button->setObjectName(key);
    button->setDisplayedFont(fontForKey(key));
    // The handler does not call setDisplayedFont(): the chosen font may be bold, while the stored
    // one is not.
    connect(button, &ZKFontButton::fontChanged, button, [key](const QFont &font) {
        ZKUserDefaults::standardUserDefaults().setObject(key, ZKPropertyListFromFont(QOFont::normalFont(font)));
    });
    ZKUserDefaults::standardUserDefaults().observeKey(button, key,
                                                      [button, key](const QVariant &) { button->setDisplayedFont(fontForKey(key)); });
    return button;
}
