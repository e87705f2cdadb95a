#pragma once
// The editor's text view while the text wraps to the window: a QPlainTextEdit that also draws the
// marks of invisible characters (ZKLayoutManager) over the lines it shows, and tells when its
// font changes. Main thread.

#include <QPlainTextEdit>

class ZKLayoutManager;

class ZKTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ZKTextView(QWidget *parent = nullptr) : QPlainTextEdit(parent) {}
    // Not owned; may be none.
    void setLayoutManager(ZKLayoutManager *manager) { m_layoutManager = manager; }

Q_SIGNALS:
    void fontChanged(const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ZKLayoutManager *m_layoutManager = nullptr;
};
