#pragma once
// The seven colour labels: their names, colours and the order they are shown in. Lives on the
// main thread; a change of colours is announced by labelColorsChanged and by the notification
// kNotificationName (object: the manager).
//
// The person may shade each colour, for light and for dark surroundings apart, in the user
// default "QOLabelColors": { "<label number>": [light, dark] }, each value from -1 (black) through
// 0 (the colour as it is) to 1 (white). Which of the two applies follows the palette's window
// colour.

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <utility>

class ZKLabelColorMgr : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kNotificationName = "ZKLabelColorMgrNotification";

    static ZKLabelColorMgr *sharedInstance();

    QColor fillColor(int label) const;    // invalid for 0 and numbers outside 1–7
    // The colours of labels 1–7 for light and for dark surroundings, each with its shade.
    QMap<int, QColor> lightColors() const;
    QMap<int, QColor> darkColors() const;
    QColor borderColor(int label) const;
    QString labelName(int label) const;
    // Label numbers as shown in menus: red, orange, yellow, green, blue, purple, gray.
    QList<int> labelOrder() const;
    // Seven colours for labels 1–7; an invalid colour keeps the built-in one.
    void setLabelColors(const QList<QColor> &colors);
    QList<QColor> defaultColors() const;
    static inline const QString kQOLabelColors = QStringLiteral("QOLabelColors");
    // A colour shaded by `amount` (-1 black … 0 unchanged … 1 white).
    static QColor shaded(const QColor &color, double amount);

Q_SIGNALS:
    void labelColorsChanged();

private:
    ZKLabelColorMgr();
    // Reads "QOLabelColors" again; announces a change.
    void readShades();
    void announce();
    QList<QColor> m_colors;
    QList<std::pair<double, double>> m_shades;   // per label: light, dark
};
