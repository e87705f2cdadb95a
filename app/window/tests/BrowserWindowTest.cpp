// The browser window end to end: a request goes through the combined browser to a list painted
// over a real folder, with the window's hub told of each step; double clicks open folders and the
// enclosing-folder command goes back up with the folder we came from selected.

#include "HubRecorder.h"
#include "ListViewController.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKBrowserRevealer.h"
#include "OpenDocument.h"
#include "ZKCombiView.h"
#include "ListView.h"

#include <QAction>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct RevealerScope {
    RevealerScope() { ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>()); }
    ~RevealerScope() { ZKRevealer::setSharedInstance(nullptr); }
};

QStringList rowNames(ListViewController *vc)
{
    QStringList out;
    for (const auto &item : vc->visibleItems())
        out << (item && item->desc() ? item->desc()->name() : QString());
    return out;
}

// Whether the rows' area holds drawn text or icons, not just the background.
bool listIsPainted(ListView *view, int rows)
{
    const QImage image = view->viewport()->grab().toImage();
    const QRgb base = image.pixel(image.width() - 1, image.height() - 1);
    int inked = 0;
    const int bottom = qMin(image.height(), rows * view->rowHeight());
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < qMin(image.width(), 250); ++x)
            if (image.pixel(x, y) != base)
                ++inked;
    return inked > rows * 20;
}

} // namespace

TEST(BrowserWindow, RequestThroughCombinedBrowserPaintsRealFolderAndNavigates)
{
    TestDir d;
    d.file("alpha.txt", "a");
    d.file("beta.md", "bb");
    d.file("projects/inner.txt", "i");
    d.file("projects/notes.txt", "n");
    RevealerScope revealer;

    OpenDocument document;
    ZKFileBrowserDocument *doc = document.doc;
    QOBrowserWindow &window = *document.window;
    window.resize(800, 400);
    HubRecorder rec(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ZKCombiView *combi = doc->browser()->combiView();
    ASSERT_TRUE(combi->isListBrowser());
    ListViewController *vc = combi->listBrowser()->listViewController();
    ListView *view = vc->listView();
    EXPECT_EQ(doc->browser()->responderView(), view);
    EXPECT_EQ(doc->browser()->window(), &window);

    doc->showFolder(ZKFileDesc::descNoResolve(d.path()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowNames(vc).size() == 3; }, 10000));
    QStringList names = rowNames(vc);
    names.sort();
    EXPECT_EQ(names, QStringList({"alpha.txt", "beta.md", "projects"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec.events.contains(QStringLiteral("1:1")); }, 10000)) << rec.events.join(' ').toStdString();
    view->viewport()->repaint();
    EXPECT_TRUE(listIsPainted(view, 3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() == QDir(d.path()).dirName(); }, 10000))
        << window.windowTitle().toStdString();

    // A request for another browser is not taken.
    rec.take();
    combi->setServerRequest(requestFor(d.abs("projects")),
                            ZKRevealParameters::params(false, {{QStringLiteral("browserID"), 7}}));
    QTest::qWait(0);
    EXPECT_EQ(rowNames(vc).size(), 3);

    // Selecting reports a selection change; a double click on the folder opens it.
    const qsizetype folderRow = rowNames(vc).indexOf(QStringLiteral("projects"));
    ASSERT_GE(folderRow, 0);
    vc->selectVisibleIndexes({folderRow}, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec.events.contains(QStringLiteral("2:1")); }, 5000)) << rec.events.join(' ').toStdString();
    EXPECT_EQ(vc->selectedDescs(false).size(), 1);
    const QRect rowRect = view->rectOfRow(folderRow).toRect();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(60, rowRect.center().y()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowNames(vc) == QStringList({"inner.txt", "notes.txt"}); }, 10000))
        << rowNames(vc).join(',').toStdString();
    EXPECT_EQ(doc->browser()->containingDirectory()->path(), d.abs("projects"));

    // Up again: the folder we came from is selected.
    doc->openParentAction()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowNames(vc).size() == 3 && vc->numItemsSelected() == 1; }, 10000));
    ASSERT_EQ(vc->selectedDescs(false).size(), 1);
    EXPECT_EQ(vc->selectedDescs(false).first()->name(), QStringLiteral("projects"));
}
