#include "ZKAppearanceMgr.h"

#include "ZKNotificationCenter.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>

ZKAppearanceMgr &ZKAppearanceMgr::sharedInstance()
{
    static ZKAppearanceMgr *mgr = new ZKAppearanceMgr;
    return *mgr;
}

ZKAppearanceMgr::ZKAppearanceMgr()
{
    if (qApp)
        qApp->installEventFilter(this);
}

int ZKAppearanceMgr::barHeight() const
{
    return QFontMetrics(QApplication::font()).height() + kBarPadding;
}

bool ZKAppearanceMgr::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::StyleChange))
        ZKNotificationCenter::defaultCenter().post(kZKAppearanceMgrNotification, this);
    return false;
}
