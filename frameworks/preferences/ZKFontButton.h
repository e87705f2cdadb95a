#pragma once
// A button that shows a font ("Family Size") and lets the person choose another with the font
// dialog. bindToKey() ties it to a user default holding a font in its property-list form
// (ZKPropertyListFromFont): the button shows the stored font, or the key's factory font when the
// stored value is no font, follows changes of the key, and stores the chosen font without bold
// and italic. The button is named after the key.

#include <QFont>
#include <QPushButton>
#include <functional>
#include <optional>

class ZKFontButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZKFontButton(QWidget *parent = nullptr);

    // How a font is chosen: the standard one is QFontDialog; tests put their own. Answers nothing
    // when the person cancelled.
    using Chooser = std::function<std::optional<QFont>(QWidget *parent, const QFont &current)>;
    static void setChooser(Chooser chooser);

    void setDisplayedFont(const QFont &font);
    QFont displayedFont() const { return m_font; }
    // Opens the chooser; a chosen font is reported through fontChanged.
    void setFontUsingFontPanel();

    static ZKFontButton *bindToKey(QWidget *parent, const QString &key);
    // The font a key holds: the stored one, else the factory one, else the application's.
    static QFont fontForKey(const QString &key);

Q_SIGNALS:
    void fontChanged(const QFont &font);

private:
    QFont m_font;
};
