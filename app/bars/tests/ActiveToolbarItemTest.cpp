// The drop buttons on real folders: the drop rule (a read-only volume refused), the spring blink
// and open with an injected clock, the trash item's icon following the trash, and a drop on the
// trash item moving the files to the trash.

#include "ActiveToolbarItem.h"
#include "QOTrashManager.h"
#include "TestDir.h"
#include "ZKBrowserToolbarItemCache.h"
#include "ZKDefaultDirectory.h"
#include "ZKImageStore.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace {
struct Delegate : ZKResponder {
    QStringList performed;
    bool respondsToAction(const QString &) const override { return true; }
    bool performAction(const QString &action, QObject *) override
    {
        performed << action;
        return true;
    }
};

std::unique_ptr<ActiveToolbarItem> pathItem(const QString &path, ZKResponder *target)
{
    auto *item = ZKBrowserToolbarItemCache::sharedInstance().itemForIdentifier(path, nullptr, target);
    return std::unique_ptr<ActiveToolbarItem>(dynamic_cast<ActiveToolbarItem *>(item));
}

ZKDragInfoPtr drag(const QStringList &paths)
{
    return ZKDragInfo::dragInfo(ZKFileDesc::pathsToDescs(paths), ZKDragOperationCopy | ZKDragOperationMove | ZKDragOperationLink);
}

struct Clock {
    qint64 now = 1000000;
    Clock() { StandardDragDropButton::setClock([this] { return now; }); }
    ~Clock() { StandardDragDropButton::setClock({}); }
};

QImage image(const QIcon &icon) { return icon.pixmap(QSize(24, 24), 1.0).toImage(); }
}

TEST(ActiveToolbarItem, DropRuleAndSpringBlinkThenOpen)
{
    TestDir d;
    d.dir("Folder");
    d.file("file.txt", "x");
    d.file("drag/a.txt", "a");
    const QString ro = d.dir("ReadOnly");
    // A read-only volume: a tmpfs mounted read-only (the tests run as root).
    ASSERT_EQ(::mount("tmpfs", ro.toLocal8Bit().constData(), "tmpfs", MS_RDONLY, "size=64k"), 0) << "needs root";
    struct Unmount { QByteArray p; ~Unmount() { ::umount2(p.constData(), MNT_DETACH); } } unmount{ro.toLocal8Bit()};

    Delegate delegate;
    Clock clock;
    const struct { const char *rel; bool dropOK; } rules[] = {{"Folder", true}, {"ReadOnly", false}, {"file.txt", false}};
    for (const auto &r : rules) {
        SCOPED_TRACE(r.rel);
        auto item = pathItem(d.abs(QLatin1String(r.rel)), &delegate);
        ASSERT_TRUE(item);
        StandardDragDropButton *button = item->button();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isDropOK(), r.dropOK);
        const ZKDragInfoPtr info = drag({d.abs("drag/a.txt")});
        button->dragEntered(info);
        EXPECT_EQ(button->dragUpdated(info) != ZKDragOperationNone, r.dropOK);
        // The drag rests past the interval (1.3 s): off, on, off, on, then the button opens.
        clock.now += 1400;
        QList<bool> blink;
        for (int i = 0; i < 5; ++i) {
            button->springTick();
            blink << button->isHighlighted();
        }
        if (r.dropOK) {
            EXPECT_EQ(blink, (QList<bool>{false, true, false, true, false}));
            EXPECT_EQ(delegate.performed, QStringList{QStringLiteral("activeToolbarItemClicked:")});
        } else {
            EXPECT_EQ(blink, (QList<bool>{false, false, false, false, false}));
            EXPECT_TRUE(delegate.performed.isEmpty());
        }
        // Opened once: nothing more until the drag leaves and comes back.
        button->springTick();
        EXPECT_LE(delegate.performed.size(), 1);
        button->dragExited();
        delegate.performed.clear();
    }

    // Leaving before the count ends resets it.
    auto item = pathItem(d.abs("Folder"), &delegate);
    StandardDragDropButton *button = item->button();
    const ZKDragInfoPtr info = drag({d.abs("drag/a.txt")});
    button->dragEntered(info);
    clock.now += 1400;
    button->springTick();
    button->springTick();
    EXPECT_EQ(button->springIncrement(), 2);
    button->dragExited();
    EXPECT_EQ(button->springIncrement(), 0);
    button->dragEntered(info);
    for (int i = 0; i < 5; ++i)
        button->springTick();
    EXPECT_TRUE(delegate.performed.isEmpty());

    // A drop sends the drop action to the target with the drag on the button.
    EXPECT_EQ(button->performDrop(info), ZKDragOperationMove);
    EXPECT_EQ(delegate.performed, QStringList{QStringLiteral("moveDropAction:")});
    delegate.performed.clear();
    auto readOnly = pathItem(ro, &delegate);
    EXPECT_EQ(readOnly->button()->performDrop(info), ZKDragOperationNone);
    EXPECT_TRUE(delegate.performed.isEmpty());
}

TEST(TrashToolbarItem, IconFollowsTheTrashAndADropTrashesTheFiles)
{
    TestDir d;
    d.file("one.txt", "1");
    d.file("two.txt", "2");
    d.file("three.txt", "3");
    Delegate delegate;
    std::unique_ptr<ZKToolbarItem> trash(ZKBrowserToolbarItemCache::sharedInstance().itemForIdentifier(ZKTrashToolbarItemIdentifier, nullptr, &delegate));
    ASSERT_TRUE(dynamic_cast<TrashToolbarItem *>(trash.get()));
    const QImage emptyIcon = image(ZKImageStore::sharedInstance().namedIcon(ZKImageStore::TrashEmpty));
    const QImage fullIcon = image(ZKImageStore::sharedInstance().namedIcon(ZKImageStore::TrashFull));
    ASSERT_NE(emptyIcon, fullIcon);
    EXPECT_EQ(image(trash->image()), emptyIcon);

    int changes = 0;
    ZKObservation watch = ZKNotificationCenter::defaultCenter().addObserver(kQOTrashStatusChanged, nullptr,
                                                                           [&](const ZKNotification &) { ++changes; });
    // Another program trashes a file.
    ASSERT_EQ(QProcess::execute(QStringLiteral("trash-put"), {d.abs("one.txt")}), 0);
    QOTrashManager::sharedManager().refreshTrashStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    EXPECT_EQ(image(trash->image()), fullIcon);

    // Emptying it.
    QOTrashManager::sharedManager().emptyTrash(ZKActionToken::token(0, QString(), 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 30000));
    EXPECT_EQ(image(trash->image()), emptyIcon);

    // A drop on the trash button trashes the files itself and reports it done; the delegate is not
    // asked.
    auto *button = qobject_cast<StandardDragDropButton *>(trash->view());
    ASSERT_TRUE(button);
    const ZKDragInfoPtr info = drag({d.abs("two.txt"), d.abs("three.txt")});
    EXPECT_FALSE(button->isDropOK());
    EXPECT_EQ(button->dragEntered(info), ZKDragOperationDelete);
    EXPECT_EQ(button->performDrop(info), ZKDragOperationDelete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.exists("two.txt") && !d.exists("three.txt"); }, 30000));
    EXPECT_TRUE(delegate.performed.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 3; }, 10000));
    EXPECT_EQ(image(trash->image()), fullIcon);
    const QString trashFiles = ZKDefaultDirectory::trash()->path();
    EXPECT_TRUE(QFileInfo::exists(trashFiles + QStringLiteral("/two.txt")));
    EXPECT_TRUE(QFileInfo::exists(trashFiles + QStringLiteral("/three.txt")));
}
