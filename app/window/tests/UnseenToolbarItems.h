#pragma once
// What a person cannot see of a toolbar's items once pending layouts have run: the identifiers of
// items not shown in the bar itself, and of shown widgets without a size, joined by commas (empty
// when every item shows). Meant for windows wide
// enough for every item (nothing goes to the overflow menu).

#include "ZKToolbar.h"
#include "ZKToolbarItem.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAction>
#include <QCoreApplication>
#include <QStringList>
#include <string>

inline std::string unseenToolbarItems(ZKToolbar *bar)
{
    QCoreApplication::processEvents();
    QStringList unseen;
    for (ZKToolbarItem *item : bar->items())
        if (!bar->isItemPlaced(item))
            unseen << item->itemIdentifier();
    for (QAction *a : bar->actions())
        if (QWidget *w = bar->widgetForAction(a); w && w->isVisible() && w->size().isEmpty())
            unseen << a->property(kZKToolbarItemIdentifierProperty).toString() + QStringLiteral(" (no size)");
    return unseen.join(QStringLiteral(", ")).toStdString();
}
