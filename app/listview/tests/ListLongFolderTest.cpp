// A list of a folder longer than its window, driven with real events: the scroll bar follows the
// rows shown, the rows stay where they are across a rename and a refresh, a drag scrolls only
// from the edge band and lands where it is dropped, and a change of the selection repaints the
// rows as wide as they are highlighted.

#include "ListBrowser.h"
#include "ListView.h"
#include "ListViewController.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKRenamer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

constexpr int kFiles = 300;

// The regions the viewport was asked to repaint.
struct PaintRecorder : QObject {
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

struct ListLongFolder : ::testing::Test {
    TestDir d;
    QWidget window;
    TestWindowDocument document;
    std::unique_ptr<ListBrowser> browser;
    ListViewController *vc = nullptr;
    ListView *view = nullptr;

    void SetUp() override
    {
        // Folders first: "box0" … "box9", then the files.
        for (int i = 0; i < 10; ++i)
            d.file(QStringLiteral("box%1/keep.txt").arg(i), "k");
        for (int i = 0; i < kFiles; ++i)
            d.file(QStringLiteral("file%1.txt").arg(i, 3, 10, QLatin1Char('0')), "f");
        browser = std::make_unique<ListBrowser>(1);
        vc = browser->listViewController();
        view = vc->listView();
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser->containingView());
        document.current = browser.get();
        document.browsers = {browser.get()};
        ZKResponderChain::setWindowDocument(&window, &document);
        window.resize(700, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        browser->setServerRequest(requestFor(d.path()), nullptr);
        ASSERT_TRUE(waitUntil([&] { return view->numberOfRows() == kFiles + 10; })) << view->numberOfRows();
        // Laid out: the rows can be scrolled.
        ASSERT_TRUE(waitUntil([&] { return bar()->maximum() > 0; }));
        view->setFocus(Qt::OtherFocusReason);
    }
    void TearDown() override
    {
        ZKResponderChain::setWindowDocument(&window, nullptr);
        browser.reset();
    }

    QWidget *vp() const { return view->viewport(); }
    QScrollBar *bar() const { return view->verticalScrollBar(); }
    QString nameAt(qint64 row) const
    {
        const auto item = vc->itemAtRow(row);
        return item && item->desc() ? item->desc()->name() : QString();
    }
    qint64 rowOf(const QString &name) const
    {
        for (qint64 r = 0; r < view->numberOfRows(); ++r)
            if (nameAt(r) == name)
                return r;
        return -1;
    }
    qint64 firstShownRow() const { return view->rowAtPoint(QPointF(5, 0)); }
    QPoint namePoint(qint64 row) const
    {
        QRectF text;
        view->helper()->rectsForRow(row, view->helper()->nameColumnIndex(), nullptr, &text, true);
        return text.center().toPoint();
    }
    // One notch of the wheel, downward.
    void wheelDown(QPoint at)
    {
        QWheelEvent wheel(at, vp()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp(), &wheel);
    }
};

// Another program's drag of one file.
std::unique_ptr<QMimeData> fileDrag(const QString &path)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(path).toEncoded() + "\r\n");
    return data;
}

} // namespace

TEST_F(ListLongFolder, TheScrollBarFollowsTheRowsShown)
{
    // At the top: the first row shown, the thumb at its top.
    EXPECT_EQ(firstShownRow(), 0);
    EXPECT_EQ(bar()->value(), bar()->minimum());
    ASSERT_GT(bar()->maximum(), 0);
    // A notch down moves both the rows and the thumb down, by as much.
    wheelDown(QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return bar()->value() > 0; }));
    EXPECT_EQ(firstShownRow(), bar()->value() / view->rowHeight());
    // The thumb at its end: the last row shown at the bottom.
    bar()->setValue(bar()->maximum());
    EXPECT_EQ(view->rowAtPoint(QPointF(5, vp()->height() - 2)), view->numberOfRows() - 1);
}

TEST_F(ListLongFolder, ARenamedItemStaysWhereItWasOnScreenAndSelected)
{
    struct Case {
        const char *what;
        int shownRow;   // scrolled so that this row is the last one shown
        const char *from, *to;
    };
    const Case cases[] = {
        {"at the end of the list, keeping its place in the order", kFiles + 9, "file297.txt", "file297b.txt"},
        {"sorted a hundred rows further down", 170, "file150.txt", "file250b.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        view->scrollRowToVisible(c.shownRow);
        ASSERT_GT(bar()->value(), 0);
        const qint64 row = rowOf(QString::fromUtf8(c.from));
        view->selectRowIndexes({row}, false);
        const double top = view->rectOfRow(row).top();
        ASSERT_GE(top, 0);
        // Renamed with the keyboard, as a person does.
        QTest::keyClick(view, Qt::Key_F2);
        ASSERT_TRUE(waitUntil([&] { return view->renamer()->isRenaming(); }));
        QLineEdit *editor = view->renamer()->editor();
        ASSERT_TRUE(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromUtf8(c.to));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return rowOf(QString::fromUtf8(c.to)) >= 0; }));
        ASSERT_TRUE(d.exists(QString::fromUtf8(c.to)));
        const qint64 renamed = rowOf(QString::fromUtf8(c.to));
        EXPECT_DOUBLE_EQ(view->rectOfRow(renamed).top(), top);
        EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>{renamed});
    }
}

TEST_F(ListLongFolder, AScrolledListKeepsItsPlaceWhenTheFolderChanges)
{
    view->scrollRowToVisible(200);
    const int scrolled = bar()->value();
    ASSERT_GT(scrolled, 0);
    const QString shownFirst = nameAt(firstShownRow());
    // A file made by another program comes at the end; the rows shown stay.
    d.file("zzz-new.txt", "n");
    ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("zzz-new.txt")) >= 0; }));
    EXPECT_EQ(bar()->value(), scrolled);
    EXPECT_EQ(nameAt(firstShownRow()), shownFirst);
    // A new folder shown starts at its top.
    browser->setServerRequest(requestFor(d.abs("box3")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->numberOfRows() == 1; }));
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(ListLongFolder, ADragScrollsOnlyFromTheEdgeBandAndLandsWhereDropped)
{
    TestDir other;
    const QString source = other.file("moved.txt", "m");
    const auto data = fileDrag(source);
    // One notch down, then a drag to a folder row in the middle of the list.
    wheelDown(QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return bar()->value() > 0; }));
    view->scrollRowToVisible(rowOf(QStringLiteral("box9")) + 4);
    const int scrolled = bar()->value();
    const qint64 target = rowOf(QStringLiteral("box9"));
    const QPoint mid = namePoint(target);
    ASSERT_GT(mid.y(), view->autoScrollMargin() * 2);
    ASSERT_LT(mid.y(), vp()->height() - view->autoScrollMargin() * 2);
    QDragEnterEvent enter(mid, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &enter);
    QDragMoveEvent move(mid, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &move);
    // Resting in mid-list: the rows stay, for many steps of the scrolling there would be.
    EXPECT_EQ(view->dragAutoscrollDirection(), 0);
    EXPECT_FALSE(QTest::qWaitFor([&] { return bar()->value() != scrolled; }, 10 * ZKOutlineView::kDragAutoscrollInterval));
    EXPECT_EQ(view->dragTargetIndex(), target);
    QDropEvent drop(QPointF(mid), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &drop);
    EXPECT_TRUE(waitUntil([&] { return d.exists("box9/moved.txt"); }));
    EXPECT_FALSE(other.exists("moved.txt"));

    // In the band along the top edge the rows scroll up, and stop when the drag moves away.
    const QString source2 = other.file("second.txt", "s");
    const auto data2 = fileDrag(source2);
    const QPoint edge(mid.x(), 2);
    QDragEnterEvent enter2(edge, Qt::CopyAction, data2.get(), Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &enter2);
    QDragMoveEvent atEdge(edge, Qt::CopyAction, data2.get(), Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &atEdge);
    EXPECT_EQ(view->dragAutoscrollDirection(), -1);
    EXPECT_TRUE(waitUntil([&] { return bar()->value() < scrolled; }));
    QDragMoveEvent away(mid, Qt::CopyAction, data2.get(), Qt::LeftButton, {});
    QApplication::sendEvent(vp(), &away);
    EXPECT_EQ(view->dragAutoscrollDirection(), 0);
    QDragLeaveEvent leave;
    QApplication::sendEvent(vp(), &leave);
}

TEST_F(ListLongFolder, ASelectionChangeRepaintsTheRowsAcrossTheView)
{
    // A window wider than the columns' own widths: the name column takes the spare room and the
    // highlight runs across the whole view.
    double columns = 0;
    for (int c = 0; c < view->header()->count(); ++c)
        columns += view->header()->sectionSize(c);
    window.resize(int(columns) + 300, 400);
    ASSERT_TRUE(waitUntil([&] { return vp()->width() > columns + 200; }));
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    vp()->installEventFilter(&recorder);
    const auto wholeWidth = [&](qint64 row) {
        const QRect r = view->rectOfRow(row).toAlignedRect().intersected(vp()->rect());
        return recorder.painted.intersected(r) == QRegion(r);
    };
    struct Case {
        const char *what;
        std::function<void()> act;
        QList<qint64> rows;   // repainted across the view
    };
    const Case cases[] = {
        {"a click", [&] { QTest::mouseClick(vp(), Qt::LeftButton, {}, namePoint(2)); }, {2}},
        {"a Shift-click range", [&] { QTest::mouseClick(vp(), Qt::LeftButton, Qt::ShiftModifier, namePoint(6)); },
         {3, 4, 5, 6}},
        {"a click that leaves a range", [&] { QTest::mouseClick(vp(), Qt::LeftButton, {}, namePoint(8)); },
         {2, 3, 4, 5, 6, 8}},
        {"a rubber band over other rows",
         [&] {
             // From the blank end of a name cell, left of its open button, across the names below.
             QRectF button;
             view->helper()->rectsForRow(10, view->helper()->nameColumnIndex(), nullptr, nullptr, &button);
             ASSERT_GT(button.left() - 20, namePoint(10).x() + 60);
             const QPoint from(int(button.left()) - 10, int(view->rectOfRow(10).center().y()));
             const QPoint to(namePoint(12));
             QTest::mousePress(vp(), Qt::LeftButton, {}, from);
             QTest::mouseMove(vp(), from + QPoint(-10, 10));
             QTest::mouseMove(vp(), to);
             QTest::mouseRelease(vp(), Qt::LeftButton, {}, to);
             EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>({10, 11, 12}));
         },
         {8, 10, 11, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        recorder.painted = QRegion();
        c.act();
        ASSERT_TRUE(waitUntil([&] { return !recorder.painted.isEmpty(); }));
        QCoreApplication::processEvents();
        for (qint64 row : c.rows)
            EXPECT_TRUE(wholeWidth(row)) << "row " << row;
    }
    vp()->removeEventFilter(&recorder);
}
