/*
 * Routes Qt's messages into a capture's list through file-level pointers, because a Qt message
 * handler is a plain function without an object.
 */
#include "LogCapture.h"

#include <QtGlobal>

namespace {
LogCapture *s_current = nullptr;
QStringList *s_lines = nullptr;
QtMessageHandler s_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (s_lines)
        s_lines->append(msg);
    if (s_previous)
        s_previous(type, ctx, msg);
}
} // namespace

LogCapture::LogCapture()
{
    s_current = this;
    s_lines = &m_lines;
    // Set after the list pointer, so the handler's first message already has somewhere to go.
    s_previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(s_previous);
    s_lines = nullptr;
    s_current = nullptr;
}

bool LogCapture::contains(const QString &text) const
{
    for (const QString &l : m_lines)
        if (l.contains(text))
            return true;
    return false;
}
