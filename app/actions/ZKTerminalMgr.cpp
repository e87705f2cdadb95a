#include "ZKTerminalMgr.h"

ZKTerminalMgr &ZKTerminalMgr::sharedInstance()
{
    static ZKTerminalMgr *instance = new ZKTerminalMgr;
    return *instance;
}

void ZKTerminalMgr::showInTerminal(const ZKFileDescList &) {}
bool ZKTerminalMgr::showPathInTerminal(const QByteArray &, const QList<QByteArray> &, int) { return false; }
void ZKTerminalMgr::showInTerminalWithBehavior(int, const QString &) {}
QList<QByteArray> ZKTerminalMgr::configuredTerminal() { return {}; }
QList<QByteArray> ZKTerminalMgr::terminalCommand(const QList<QByteArray> &, const QByteArray &, int) { return {}; }
void ZKTerminalMgr::setStarterForTesting(Starter starter) { m_starter = std::move(starter); }
