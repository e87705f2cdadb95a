#pragma once
// A view that shows one message centred (a module's empty state, "No\nSelection") on a background
// of its own colour.

#include <QColor>
#include <QWidget>

class QLabel;

class QOCenteredTextViewController : public QWidget {
    Q_OBJECT
public:
    explicit QOCenteredTextViewController(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

private:
    QLabel *m_label;
    QColor m_backgroundColor;
};
