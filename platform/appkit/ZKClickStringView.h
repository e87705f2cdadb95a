#pragma once
// A one-line text that acts like a button: a click on it sends its action up the responder chain
// (or calls its handler). Its minimum size fits the text exactly (minSizeToFit). Main thread.

#include <QWidget>
#include <functional>

class ZKClickStringView : public QWidget {
    Q_OBJECT
public:
    explicit ZKClickStringView(QWidget *parent = nullptr);
    static ZKClickStringView *stringView(QWidget *parent = nullptr) { return new ZKClickStringView(parent); }

    QString stringValue() const { return m_text; }
    void setStringValue(const QString &text);
    // What a click does: the handler when set, else the action sent up the chain from this view.
    void setAction(const QString &action) { m_action = action; }
    void setHandler(std::function<void()> handler) { m_handler = std::move(handler); }
    void setTextColor(const QColor &color);
    QSize minSizeToFit() const;
    QSize sizeHint() const override { return minSizeToFit(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QString m_text;
    QString m_action;
    std::function<void()> m_handler;
};
