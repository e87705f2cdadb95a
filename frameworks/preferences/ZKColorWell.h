#pragma once
// A swatch button for a colour kept in a user default in its property-list form
// (ZKPropertyListFromColor). A click opens the colour dialog; a chosen colour is stored. The well
// shows the stored colour, else the key's factory colour, and follows changes of the key. It is
// named after the key.

#include <QColor>
#include <QPushButton>
#include <functional>
#include <optional>

class ZKColorWell : public QPushButton {
    Q_OBJECT
public:
    // How a colour is chosen: the standard one is QColorDialog; tests put their own. Answers
    // nothing when the person cancelled.
    using Chooser = std::function<std::optional<QColor>(QWidget *parent, const QColor &current)>;
    static void setChooser(Chooser chooser);

    // `otherwise` gives the colour shown while the key holds none (default: the factory colour).
    static ZKColorWell *bindToKey(QWidget *parent, const QString &key, std::function<QColor()> otherwise = {});
    static QColor colorForKey(const QString &key, const std::function<QColor()> &otherwise = {});
    QColor color() const { return m_color; }

private:
    explicit ZKColorWell(QWidget *parent);
    void showColor(const QColor &color);
    QColor m_color;
};
