/*
 * Works out bar and header sizes from the application font on each call, so no size is cached
 * here; an event filter on the application announces font and style changes.
 */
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
    // The filter is installed only here, so the first use has to come after the QApplication
    // exists, or no change is announced.
    if (qApp)
        qApp->installEventFilter(this);
}

int ZKAppearanceMgr::barHeight() const
{
    return QFontMetrics(QApplication::font()).height() + kBarPadding;
}

QFont ZKAppearanceMgr::headerFont() const
{
    QFont font = QApplication::font();
    // A font sized in pixels answers -1 for its point size, hence the two branches. 10 points
    // become 9; 7.5 stop at 7.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(qMax(7.0, font.pointSizeF() - 1));
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(9, font.pixelSize() - 1));
    return font;
}

unsigned ZKAppearanceMgr::headerHeight() const
{
    return unsigned(QFontMetrics(headerFont()).height() + kHeaderPadding);
}

bool ZKAppearanceMgr::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::StyleChange))
        ZKNotificationCenter::defaultCenter().post(kZKAppearanceMgrNotification, this);
    return false;
}
