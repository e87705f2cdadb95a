// The one font panel: picks reach only the client that opened it last, never one that went away,
// and giving the panel a client's font is not taken for a pick.

#include "ZKFontPanelRouter.h"

#include <QFontDialog>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ZKFontPanelRouter, PicksReachOnlyTheClientThatOpenedThePanelLast)
{
    ZKFontPanelRouter &router = ZKFontPanelRouter::sharedRouter();
    QList<QFont> toFirst, toSecond;
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    const QFont a(QStringLiteral("DejaVu Sans"), 11);
    const QFont b(QStringLiteral("DejaVu Serif"), 14);

    router.showFontPanel(first.get(), a, [&](const QFont &f) { toFirst << f; });
    ASSERT_TRUE(router.panel());
    EXPECT_TRUE(router.panel()->isVisible());
    EXPECT_FALSE(router.panel()->isModal());
    // Showing the client's own font is no pick.
    EXPECT_TRUE(toFirst.isEmpty());
    router.panel()->setCurrentFont(b);
    ASSERT_EQ(toFirst.size(), 1);
    EXPECT_EQ(toFirst.first().family(), b.family());

    // Opened from the second client: the first hears nothing more, and the same panel serves.
    QFontDialog *panel = router.panel();
    router.showFontPanel(second.get(), a, [&](const QFont &f) { toSecond << f; });
    EXPECT_EQ(router.panel(), panel);
    EXPECT_EQ(router.client(), second.get());
    router.panel()->setCurrentFont(b);
    EXPECT_EQ(toFirst.size(), 1);
    EXPECT_EQ(toSecond.size(), 1);

    // A client that goes stops hearing the panel; detaching someone else changes nothing.
    router.detach(first.get());
    EXPECT_EQ(router.client(), second.get());
    second.reset();
    EXPECT_EQ(router.client(), nullptr);
    router.panel()->setCurrentFont(a);
    EXPECT_EQ(toSecond.size(), 1);
    router.panel()->close();
}
