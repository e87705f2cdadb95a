#pragma once
// The seven colour labels: their names, colours and the order they are shown in. Lives on the
// main thread; a change of colours is announced by labelColorsChanged and by the notification
// kNotificationName (object: the manager).

#include <QColor>
#include <QList>
#include <QObject>

class ZKLabelColorMgr : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kNotificationName = "ZKLabelColorMgrNotification";

    static ZKLabelColorMgr *sharedInstance();

    QColor fillColor(int label) const;    // invalid for 0 and numbers outside 1–7
    QColor borderColor(int label) const;
    QString labelName(int label) const;
    // Label numbers as shown in menus: red, orange, yellow, green, blue, purple, gray.
    QList<int> labelOrder() const;
    // Seven colours for labels 1–7; an invalid colour keeps the built-in one.
    void setLabelColors(const QList<QColor> &colors);
    QList<QColor> defaultColors() const;

Q_SIGNALS:
    void labelColorsChanged();

private:
    ZKLabelColorMgr();
    QList<QColor> m_colors;
};
