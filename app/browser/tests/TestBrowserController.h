#pragma once
// A browser view controller over a plain widget, for tests: it keeps the rows of its root listing
// and a selection of item objects, as a list view does, and tells its model when the selection
// changes. A window with a document that offers a recording event hub can hold it.

#include "Browser.h"
#include "ZKBrowserEventHub.h"
#include "ZKBrowserViewController.h"
#include "ZKListIconBaseViewDataMgr.h"
#include "ZKResponder.h"

#include <QPointer>
#include <QSet>
#include <QApplication>
#include <QDropEvent>
#include <QTest>
#include <QWidget>
#include <functional>

class TestBrowserController : public ZKBrowserViewController {
public:
    explicit TestBrowserController(quint16 browserID, int style = ZKBrowserViewStyleList)
        : ZKBrowserViewController(browserID), m_style(style), m_view(new QWidget)
    {
        setDataMgr(ZKListIconBaseViewDataMgr::dataMgr(this));
        initWithPreferences();
    }
    ~TestBrowserController() override { delete m_view; }

    int viewOptionsStyle() const override { return m_style; }
    QWidget *containingView() const override { return m_view; }
    QWidget *responderView() const override { return m_view; }

    ZKFileServerItemList visibleItems() const override { return rows; }
    qsizetype numVisibleItemsIgnoringGroups(bool ignoreGroups) const override
    {
        if (!ignoreGroups)
            return rows.size();
        return std::count_if(rows.begin(), rows.end(), [](const auto &i) { return !i->isGroupHeader(); });
    }
    ZKFileDescList selectedDescs(bool resolveAliases) const override
    {
        ZKFileDescList out;
        for (const auto &i : rows)
            if (selection.contains(i.get()))
                out << (resolveAliases && i->resolvedDesc() ? i->resolvedDesc() : i->desc());
        return out;
    }
    qsizetype numItemsSelected() const override { return selectedDescs(false).size(); }
    void deselectAll() override { setSelection({}); }
    void selectVisibleIndexes(const QList<qsizetype> &indexes, bool extend) override
    {
        QSet<const ZKFileServerItem *> s = extend ? selection : QSet<const ZKFileServerItem *>();
        for (qsizetype i : indexes)
            if (i >= 0 && i < rows.size())
                s.insert(rows.at(i).get());   // at(): the rows may be shared, never copy them
        setSelection(s);
    }
    void scrollToSelection() override { ++scrolls; }
    // Where the rows' icons are on the screen, when a test says so (else the base's answer).
    QRect rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const override
    {
        if (!iconRectForIndex)
            return ZKBrowserViewController::rectForVisibleIndex(index, iconRect, textRect);
        const QRect icon = iconRectForIndex(index);
        if (iconRect)
            *iconRect = icon;
        if (textRect)
            *textRect = QRect();
        return icon;
    }
    std::function<QRect(qsizetype)> iconRectForIndex;
    void syncUISortSettings(const ZKSortDescriptors &d) override { syncedSort = d; }
    void key_sendDoubleClick() override { ++doubleClicks; }
    bool renameSelection() override { ++renames; return true; }

    QStringList selectedNames() const
    {
        QStringList out;
        for (const auto &d : selectedDescs(false))
            out << d->name();
        return out;
    }
    qsizetype indexOfName(const QString &name) const
    {
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i]->desc() && rows[i]->desc()->name() == name)
                return i;
        return -1;
    }

    ZKFileServerItemList rows;
    QSet<const ZKFileServerItem *> selection;
    int scrolls = 0, doubleClicks = 0, renames = 0, updates = 0;
    ZKSortDescriptors syncedSort;

protected:
    void reloadViewForRequest(const ZKFileServerRequestPtr &request, bool isRoot, bool) override
    {
        ++updates;
        if (!isRoot)
            return;
        rows = dataMgr()->listForRequest(request);
        // Rows that are gone leave the selection, as in a real view.
        QSet<const ZKFileServerItem *> kept;
        for (const auto &i : rows)
            if (selection.contains(i.get()))
                kept.insert(i.get());
        selection = kept;
    }

private:
    void setSelection(const QSet<const ZKFileServerItem *> &s)
    {
        if (s == selection)
            return;
        selection = s;
        browserModel()->selectionChanged();
    }
    int m_style;
    QPointer<QWidget> m_view;
};

// A window whose document offers the given hub and one browser.
struct TestWindowDocument : ZKResponder, ZKCBMWindowDelegate {
    ZKBrowserEventHub *hub = nullptr;
    Browser *current = nullptr;
    QList<Browser *> browsers;
    ZKBrowserEventHub *CBM_currentBrowserMgr() const override { return hub; }
    Browser *CBM_currentBrowser() const override { return current; }
    Browser *CBM_browserWithID(quint16 id) const override
    {
        for (Browser *b : browsers)
            if (b->browserID() == id)
                return b;
        return nullptr;
    }
};

inline ZKFileServerRequestPtr requestFor(const QString &path)
{
    return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
}

// Runs the event loop until the condition holds (true) or the time is up (false). Unlike the
// QTRY macros, the answer reaches the test framework.
template <class F>
bool waitUntil(F condition, int ms = 10000)
{
    return QTest::qWaitFor(condition, ms);
}

// Drags the data in from outside to the point of the widget and drops it there; answers what
// the source is told.
inline Qt::DropAction dropAt(QWidget *viewport, const QMimeData *data, QPoint p, Qt::DropActions actions)
{
    QDragEnterEvent enter(p, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(p, actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(p), actions, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}
