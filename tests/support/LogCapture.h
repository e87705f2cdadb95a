#pragma once
// Collects the messages logged while it lives (they still reach the previous handler).
#include <QStringList>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &text) const;
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};
