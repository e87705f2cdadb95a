#include "ZKLabelColorMgr.h"

#include "ZKFileMetadata.h"
#include "ZKNotificationCenter.h"

#include <QCoreApplication>

ZKLabelColorMgr *ZKLabelColorMgr::sharedInstance()
{
    static ZKLabelColorMgr *s = [] {
        auto *m = new ZKLabelColorMgr;
        if (QCoreApplication::instance())
            m->moveToThread(QCoreApplication::instance()->thread());
        return m;
    }();
    return s;
}

ZKLabelColorMgr::ZKLabelColorMgr()
    : m_colors(defaultColors())
{
}

QList<QColor> ZKLabelColorMgr::defaultColors() const
{
    // Gray, green, purple, blue, yellow, red, orange.
    return {QColor(0xa1, 0xa1, 0xa6), QColor(0x4c, 0xc2, 0x4e), QColor(0xa8, 0x5c, 0xd6), QColor(0x3a, 0x8e, 0xf6),
            QColor(0xf5, 0xc7, 0x2f), QColor(0xf2, 0x4e, 0x4a), QColor(0xf5, 0x9a, 0x2f)};
}

QColor ZKLabelColorMgr::fillColor(int label) const
{
    return label >= 1 && label <= 7 ? m_colors[label - 1] : QColor();
}

QColor ZKLabelColorMgr::borderColor(int label) const
{
    const QColor c = fillColor(label);
    return c.isValid() ? c.darker(135) : c;
}

QString ZKLabelColorMgr::labelName(int label) const
{
    return label >= 1 && label <= 7 ? QOTags::labelNames()[label - 1] : QString();
}

QList<int> ZKLabelColorMgr::labelOrder() const
{
    return {6, 7, 5, 2, 4, 3, 1};
}

void ZKLabelColorMgr::setLabelColors(const QList<QColor> &colors)
{
    QList<QColor> next = defaultColors();
    for (int i = 0; i < qMin<qsizetype>(7, colors.size()); ++i)
        if (colors[i].isValid())
            next[i] = colors[i];
    if (next == m_colors)
        return;
    m_colors = next;
    Q_EMIT labelColorsChanged();
    ZKNotificationCenter::defaultCenter().post(QString::fromLatin1(kNotificationName), this);
}
