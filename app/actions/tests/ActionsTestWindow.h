/*
 * Constructing an ActionsWindow queues document options, opens the window and waits until the
 * folder is listed, so a test can start acting at once. Commands go through perform(), and their
 * effect is read back with listed() and selected(). The waits poll with QTest::qWaitFor(), which
 * keeps the event loop running.
 */
#pragma once
// A browser window over a real folder for the command tests, with the helpers they share: the
// browser's command object, selecting by name, the listed names, waiting.

#include "Browser.h"
#include "BrowserActions.h"
#include "BrowserModel.h"
#include "OpenDocument.h"
#include "ZKBrowserOptionsModel.h"
#include "ZKBrowserViewController.h"
#include "ZKCombiView.h"
#include "ZKFileBrowserDocument.h"
#include "ZKFileBrowsersManager.h"

#include <QDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

struct ActionsWindow : OpenDocument {
    explicit ActionsWindow(const QString &folder) : OpenDocument(fresh())
    {
        window->resize(800, 500);
        show(folder);
    }
    // Called as the base constructor's argument, so the options are queued before OpenDocument is
    // built. It is static because no object exists at that point.
    static bool fresh()
    {
        ZKFileBrowsersManager::sharedInstance().appendDocumentOptions(
            {ZKBrowserOptionsModel::create(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
        return true;
    }
    void show(const QString &folder)
    {
        doc->showFolder(ZKFileDesc::descNoResolve(folder));
        // Being idle is not enough: the request must also be for this folder, as the earlier one
        // may still be in place. Paths are compared as strings, so the folder must be spelled the
        // way path() reports it.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const ZKFileServerRequestPtr r = browser()->serverRequest();
            return r && r->directory() && r->directory()->path() == folder && !browser()->isBusy();
        }, 10000));
    }
    Browser *browser() const { return doc->browser(); }
    BrowserModel *model() const { return browser()->browserModel(); }
    BrowserActions *actions() const { return model()->viewController()->browserActions(); }
    QString folder() const { return browser()->serverRequest()->directory()->path(); }

    QStringList listed() const
    {
        QStringList names;
        for (const ZKFileServerItemPtr &i : browser()->visibleItems())
            names << i->desc()->name();
        // Sorted by name, so that expectations do not depend on the order of the view.
        names.sort();
        return names;
    }
    QStringList selected() const
    {
        QStringList names;
        for (const ZKFileDescPtr &d : browser()->selectedDescs(false))
            names << d->name();
        names.sort();
        return names;
    }
    // Selects the listed items of these names (waits until the listing has them).
    void select(const QStringList &names)
    {
        ZKFileDescList descs;
        for (const QString &n : names)
            descs << ZKFileDesc::descNoResolve(folder() + QLatin1Char('/') + n);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // The selection is made anew on each poll, because items that are not listed yet
            // cannot be selected.
            browser()->selectDescs(descs, false, true);
            return browser()->numItemsSelected() == names.size();
        }, 10000)) << names.join(',').toStdString();
    }
    void perform(const char *action, QObject *sender = nullptr)
    {
        // A failed ASSERT leaves only perform(); the calling test goes on.
        ASSERT_TRUE(actions()->respondsToAction(QString::fromLatin1(action)));
        actions()->performAction(QString::fromLatin1(action), sender);
    }
};

// Returns false when the time runs out, so callers have to check the result.
inline bool waitFor(const std::function<bool()> &f, int ms = 15000) { return QTest::qWaitFor(f, ms); }
