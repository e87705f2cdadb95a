// The window as the preview panel's data source and delegate, and the slide show's two passes,
// watched through a recording panel: what the panel is told to show after each pass, the limits of
// the passes, the fall back to the plain selection, and results dropped once the window gives up
// the panel.

#include "TestDir.h"
#include "ZKBrowserStateMgr.h"
#include "ZKUserWindow.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The panel stand-in: records toggles and reloads, and what the data source answers at each reload.
struct RecordingPanel : ZKPreviewPanel {
    QList<bool> toggles;
    QList<QStringList> shown;   // the item names at each reload
    bool fullScreen = false;

    void reloadIfNeeded() override
    {
        QStringList names;
        if (auto *source = dataSource()) {
            const qsizetype n = source->numberOfPreviewItemsInPreviewPanel(this);
            for (qsizetype i = 0; i < n; ++i)
                names << source->previewPanelPreviewItemAtIndex(this, i).fileName();
        }
        shown << names;
    }
    void toggle(bool full) override { toggles << full; fullScreen = full; }
    bool isInFullScreenMode() const override { return fullScreen; }
};

// A window document serving a fixed selection and folder to the registry.
struct SelectionDocument : ZKResponder, ZKBSMWindowDelegate {
    ZKFileDescList selection;
    ZKFileDescPtr folder;
    quint16 currentStateNofication_browserID() const override { return 1; }
    ZKFileDescList currentStateNofication_selection(quint16) const override { return selection; }
    ZKFileServerRequestPtr currentStateNofication_fileServerRequest(quint16) const override
    {
        return ZKFileServerRequest::requestWithDirectory(folder);
    }
    ZKFileServerRequestPtr currentStateNofication_rootFileServerRequest(quint16 id) const override
    {
        return currentStateNofication_fileServerRequest(id);
    }
    QRect currentStateNofication_frameForDesc(quint16, const ZKFileDescPtr &desc) const override
    {
        return desc->name() == QLatin1String("b.png") ? QRect(10, 20, 30, 40) : QRect();
    }
    ZKFileDescList currentStateNofication_displayedItems(quint16) const override { return selection; }
    void currentStateNofication_setSelection(quint16, const ZKFileDescList &, bool) override {}
    void currentStateNofication_setFileServerRequest(quint16, const ZKFileServerRequestPtr &) override {}
};

struct Fixture {
    TestDir d;
    RecordingPanel panel;
    SelectionDocument doc;
    ZKUserWindow window;
    QLineEdit *field = new QLineEdit;

    Fixture()
    {
        ZKPreviewPanel::setSharedPreviewPanel(&panel);
        ZKResponderChain::setWindowDocument(&window, &doc);
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.beginPreviewPanelControl(&panel);
    }
    ~Fixture()
    {
        ZKResponderChain::setWindowDocument(&window, nullptr);
        ZKPreviewPanel::setSharedPreviewPanel(nullptr);
    }
    void select(const QStringList &rel)
    {
        doc.selection.clear();
        for (const QString &r : rel)
            doc.selection << ZKFileDesc::descNoResolve(d.abs(r));
    }
};

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

TEST(SlideShow, ImagesOfTheSelectionShowAtOnce)
{
    Fixture f;
    f.d.file("a.png");
    f.d.file("b.jpg");
    f.d.file("c.mov");
    f.d.file("notes.txt");
    f.doc.folder = ZKFileDesc::descNoResolve(f.d.path());
    f.select({"a.png", "b.jpg", "c.mov", "vanished.png"});   // an item gone since it was selected is skipped

    f.window.slideShowAction();
    EXPECT_EQ(f.panel.toggles, QList<bool>{true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.panel.shown.isEmpty(); }));
    EXPECT_EQ(sorted(f.panel.shown.last()), (QStringList{"a.png", "b.jpg", "c.mov"}));
    EXPECT_TRUE(f.window.hasSlideShow());
    QTest::qWait(50);
    EXPECT_EQ(f.panel.shown.size(), 1) << "no folders: no second pass";

    // Leaving full screen ends the show: the count is the selection's again.
    f.select({"a.png", "notes.txt"});
    f.panel.fullScreen = false;
    EXPECT_EQ(f.window.numberOfPreviewItemsInPreviewPanel(&f.panel), 2);
    EXPECT_FALSE(f.window.hasSlideShow());
    EXPECT_EQ(f.window.previewPanelPreviewItemAtIndex(&f.panel, 1).fileName(), QStringLiteral("notes.txt"));
    EXPECT_TRUE(f.window.previewPanelPreviewItemAtIndex(&f.panel, 2).isEmpty());
    EXPECT_TRUE(f.window.previewPanelPreviewItemAtIndex(&f.panel, -1).isEmpty());
}

TEST(SlideShow, FoldersShowAShallowPassThenTheDeepOne)
{
    Fixture f;
    for (int i = 0; i < 150; ++i)
        f.d.file(QStringLiteral("pics/img%1.png").arg(i, 3, 10, QLatin1Char('0')));
    f.d.file("pics/readme.txt");
    for (int i = 0; i < 20; ++i)
        f.d.file(QStringLiteral("pics/2019/deep%1.jpg").arg(i));
    f.d.link("pics/2019/loop", "..");        // a loop is not followed
    f.d.file("pics/.thumbs/hidden.png");
    f.d.file("single.gif");
    f.select({"pics", "single.gif"});

    f.window.slideShowAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.panel.shown.size() >= 2; }, 20000));
    // First pass: the selected image and at most 100 from the folder's own level.
    EXPECT_EQ(f.panel.shown.at(0).size(), 101);
    EXPECT_TRUE(f.panel.shown.at(0).contains("single.gif"));
    // Second pass: every image of the tree, the selected images last.
    const QStringList deep = f.panel.shown.at(1);
    EXPECT_EQ(deep.size(), 171);
    EXPECT_EQ(deep.last(), QStringLiteral("single.gif"));
    EXPECT_FALSE(deep.contains("hidden.png"));
    EXPECT_EQ(deep.filter(QStringLiteral("deep")).size(), 20);
}

TEST(SlideShow, AFolderWithoutImagesFallsBackToTheSelection)
{
    Fixture f;
    f.d.file("docs/a.txt");
    f.d.file("docs/sub/b.txt");
    f.select({"docs"});

    f.window.slideShowAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.panel.shown.isEmpty(); }, 20000));
    EXPECT_FALSE(f.window.hasSlideShow());
    EXPECT_EQ(f.panel.shown.last(), QStringList{"docs"});
}

TEST(SlideShow, ResultsAreDroppedOnceTheWindowGivesUpThePanel)
{
    Fixture f;
    for (int i = 0; i < 30; ++i)
        f.d.file(QStringLiteral("tree/d%1/img.png").arg(i));
    f.select({"tree"});

    f.window.slideShowAction();
    f.window.endPreviewPanelControl(&f.panel);
    EXPECT_EQ(f.panel.dataSource(), nullptr);
    EXPECT_EQ(f.panel.delegate(), nullptr);
    QTest::qWait(200);
    EXPECT_TRUE(f.panel.shown.isEmpty());
    EXPECT_FALSE(f.window.hasSlideShow());
    EXPECT_FALSE(f.window.isQuickLookDelegate());
}

TEST(SlideShow, SelectionFramesAndArrowKeysForThePanel)
{
    Fixture f;
    f.d.file("a.png");
    f.d.file("b.png");
    f.doc.folder = ZKFileDesc::descNoResolve(f.d.path());
    EXPECT_TRUE(f.window.acceptsPreviewPanelControl(&f.panel));
    EXPECT_EQ(f.panel.dataSource(), &f.window);
    EXPECT_EQ(f.panel.delegate(), &f.window);

    // Nothing selected: the folder shown stands for the selection.
    f.select({});
    const ZKFileDescList descs = f.window.selectionDescs();
    ASSERT_EQ(descs.size(), 1);
    EXPECT_EQ(descs.first()->path(), f.d.path());

    // Links are resolved.
    f.d.link("link.png", "b.png");
    f.select({"link.png"});
    ASSERT_EQ(f.window.selectionDescs().size(), 1);
    EXPECT_EQ(f.window.selectionDescs().first()->name(), QStringLiteral("b.png"));

    // The frame the panel zooms from is the previewed item's.
    EXPECT_EQ(f.window.previewPanelSourceFrameOnScreenForPreviewItem(&f.panel, QUrl::fromLocalFile(f.d.abs("b.png"))),
              QRect(10, 20, 30, 40));
    EXPECT_TRUE(f.window.previewPanelSourceFrameOnScreenForPreviewItem(&f.panel, QUrl::fromLocalFile(f.d.abs("a.png"))).isEmpty());
    EXPECT_TRUE(f.window.previewPanelTransitionImageForPreviewItem(&f.panel, QUrl(), nullptr).isNull());

    // Arrow keys go back to the window's focused widget; other keys are the panel's.
    struct Keys : QObject {
        QList<int> seen;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress)
                seen << static_cast<QKeyEvent *>(e)->key();
            return false;
        }
    } keys;
    f.field->setFocus();
    f.field->installEventFilter(&keys);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_TRUE(f.window.previewPanelHandleEvent(&f.panel, &down));
    EXPECT_FALSE(f.window.previewPanelHandleEvent(&f.panel, &letter));
    EXPECT_EQ(keys.seen, QList<int>{Qt::Key_Down});
}
