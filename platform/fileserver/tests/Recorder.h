/*
 * Each server callback is turned into a line of text such as "will big" or "did big 1", so that
 * tests can compare whole sequences or count lines by prefix. The callbacks first note whether
 * they ran off the main thread, then log or store their arguments. State returned by a will-update
 * comes back in its did-update, which ties the two together in the log. Waiting runs the event
 * loop until enough matching lines have been logged.
 */
#pragma once
// A delegate that records every call in order, for checking the server's contract.

#include "ZKFileServer.h"

#include <QStringList>
#include <QTest>
#include <QThread>
#include <QCoreApplication>
#include <memory>
#include <utility>

struct Recorder : ZKFileServerDelegateProtocol {
    QStringList log;
    int nextState = 0;
    bool allowUpdates = true;
    bool offMainThread = false;
    QList<ZKFileServerItemList> refreshed;
    ZKFileServer *server = nullptr;

    // Latches: one call from another thread leaves the flag set for the recorder's lifetime.
    void check() { if (QThread::currentThread() != QCoreApplication::instance()->thread()) offMainThread = true; }
    bool fileServer_shouldUpdate() override { check(); return allowUpdates; }
    // Preparations asked for: the answer given, the changes named, and for each will-update that
    // followed one, whether a turn of the event loop had passed since.
    bool prepareAnswer = false;
    QList<ZKListChanges> prepared;
    QList<bool> willAfterATurn;
    std::shared_ptr<bool> turnPassed;
    bool fileServer_prepareForChanges(const ZKFileServerRequestPtr &, const ZKListChanges &changes) override
    {
        check();
        prepared << changes;
        // The queued call holds its own reference, so the flag outlives `turnPassed` being cleared
        // or replaced. It stays false if the will-update comes before control returns to the event
        // loop.
        auto passed = std::make_shared<bool>(false);
        turnPassed = passed;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [passed] { *passed = true; }, Qt::QueuedConnection);
        return prepareAnswer;
    }
    ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &r) override
    {
        check();
        // Taking the flag clears it, so a will-update with no preparation before it adds no entry.
        if (turnPassed)
            willAfterATurn << *std::exchange(turnPassed, nullptr);
        log << QStringLiteral("will %1").arg(r->displayName());
        // Numbers start at 1, so the second delivery logs "did big 2" if it got its own will's
        // state.
        return ++nextState;
    }
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &r, const ZKSavedState &s) override
    {
        check();
        log << QStringLiteral("did %1 %2").arg(r->displayName()).arg(std::any_cast<int>(s));
    }
    void fileServer_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &r) override
    {
        check();
        refreshed << items;
        log << QStringLiteral("refresh %1 %2").arg(r->displayName()).arg(items.size());
    }
    void fileServer_isBusy(bool busy) override { check(); log << (busy ? QStringLiteral("busy") : QStringLiteral("idle")); }
    void fileServer_Error(const ZKFileServerRequestPtr &r, int error) override
    {
        check();
        log << QStringLiteral("error %1 %2").arg(r->displayName()).arg(error);
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &l : log)
            n += l.startsWith(prefix);
        return n;
    }
    // Counts from the start of the log, not from this call: lines already there satisfy it at
    // once, so awaiting a second "did" needs `times` 2.
    bool waitFor(const QString &prefix, int times = 1) { return QTest::qWaitFor([&] { return count(prefix) >= times; }, 10000); }
};

// The shown names of a list (group headers as "[title]").
inline QStringList names(const ZKFileServerItemList &items)
{
    QStringList out;
    for (const auto &i : items)
        out << (i->isGroupHeader() ? QStringLiteral("[%1]").arg(i->valueForAttributeID(i->groupAttributeID()).toString())
                                   : i->desc()->name());
    return out;
}
