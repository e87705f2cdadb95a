#pragma once
// A browser-state registry that records what it is told, as "content 1", "selection 2", …

#include "ZKBrowserStateMgr.h"

#include <QStringList>

struct RecordingRegistry : ZKBrowserStateMgr {
    QStringList calls;
    void contentDidChange(QWidget *, quint16 id) override { calls << QStringLiteral("content %1").arg(id); }
    void selectionDidChange(QWidget *, quint16 id) override { calls << QStringLiteral("selection %1").arg(id); }
    void displayedItemsDidChange(QWidget *, quint16 id) override { calls << QStringLiteral("displayed %1").arg(id); }
    void sortOrderDidChange(QWidget *, quint16 id) override { calls << QStringLiteral("sort %1").arg(id); }
};
