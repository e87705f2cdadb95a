#pragma once
// A small window that shows one message and a busy bar while some work runs. It stays until its
// window is closed (close()), whatever the caller does with it. Main thread.

#include <QWidget>

class QLabel;

class ZKGenericProgressWindow : public QWidget {
    Q_OBJECT
public:
    static ZKGenericProgressWindow *showWithMessage(const QString &message, QWidget *parent = nullptr);
    const QString &message() const { return m_message; }
    void setMessage(const QString &message);

private:
    explicit ZKGenericProgressWindow(QWidget *parent);
    QString m_message;
    QLabel *m_label = nullptr;
};
