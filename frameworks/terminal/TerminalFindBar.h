#pragma once
// The find bar under a terminal view (Ctrl+Shift+F): Return finds the text further up the
// scrollback, Shift+Return further down, Escape closes the bar and returns to the shell.

#include <QWidget>

class QLineEdit;
class TerminalMacView;

class TerminalFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TerminalFindBar(TerminalMacView *view, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    void open();
    void dismiss();
    bool find(bool backwards);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TerminalMacView *m_view;
    QLineEdit *m_field;
};
