// The sidebar's settings pane and its list of devices and searches, over a real record: what each
// control changes and when the colour buttons apply.

#include "QOSidebarItemsManager.h"
#include "QOSidebarSelectionViewController.h"
#include "QOSidebarSettings.h"
#include "QOSidebarSettingsViewController.h"
#include "TestDir.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {
// Collects the titles in the order groupBoxes() gives the boxes. States are appended to checked
// without clearing it, so the caller passes an empty list if entry i is to belong to title i.
QStringList boxTitles(const QOSidebarSettingsViewController &pane, QList<bool> *checked = nullptr)
{
    QStringList out;
    for (QCheckBox *box : pane.groupBoxes()) {
        out << box->text();
        if (checked)
            *checked << box->isChecked();
    }
    return out;
}

// Destroys at once whatever was handed to deleteLater(). Such objects otherwise wait for an event
// loop, and these tests run none between a click and their next look at the widgets.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
} // namespace

// The boxes are fetched anew before each click, because a position counts in the order the
// previous click left.
TEST(SidebarSettingsPane, GroupBoxesFollowTheRecordsOrder)
{
    const auto settings = QOSidebarSettings::create();
    QOSidebarSettingsViewController pane(settings);
    EXPECT_EQ(boxTitles(pane), (QStringList{"Devices", "Shared", "Favorites", "Recent Documents", "Recent Folders", "Search For", "Tags"}));
    // Unchecking a group hides it and moves its box to the end, unchecked.
    pane.groupBoxes().at(1)->click();
    settle();
    QList<bool> checked;
    EXPECT_EQ(boxTitles(pane, &checked), (QStringList{"Devices", "Favorites", "Recent Documents", "Recent Folders", "Search For", "Tags", "Shared"}));
    EXPECT_EQ(checked, (QList<bool>{true, true, true, true, true, true, false}));
    // Devices is hidden second, so it lands behind Shared and is the box that last() finds below.
    // Two hidden groups are needed: with Devices alone hidden, going before the first hidden group
    // and staying at the end would look the same.
    pane.groupBoxes().at(0)->click();
    settle();
    // Checking it again puts it before the first hidden group.
    pane.groupBoxes().last()->click();
    settle();
    EXPECT_EQ(boxTitles(pane), (QStringList{"Favorites", "Recent Documents", "Recent Folders", "Search For", "Tags", "Devices", "Shared"}));
}

// A colour button applies only if its own surface is drawn and the system's colours are off. One
// pane serves all the cases, and each case sets all four inputs, so nothing carries over from the
// case before.
TEST(SidebarSettingsPane, ColourButtonsApplyOnlyWhileTheirColourShows)
{
    const auto settings = QOSidebarSettings::create();
    QOSidebarSettingsViewController pane(settings);
    struct Case {
        // The first four flags are what the case sets, the last three what the background,
        // alternate row and grid buttons should then answer.
        const char *name;
        bool translucent, alternate, grid, system;
        bool background, alternateColour, gridColour;
    };
    const Case cases[] = {
        {"the window's background", true, false, false, false, false, false, false},
        {"a background of its own with rows and grid", false, true, true, false, true, true, true},
        {"the system's colours", false, true, true, true, false, false, false},
    };
    for (const Case &c : cases) {
        // This switch lives in the shared user defaults, not in the record. The last two cases
        // differ in it alone, so it is what turns all three answers from true to false.
        ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("QOUseSystemColors"), c.system);
        settings->setTranslucentBackground(c.translucent);
        settings->setAlternateRowsShown(c.alternate);
        settings->setGridShown(c.grid);
        EXPECT_EQ(pane.enablesBackgroundColor(), c.background) << c.name;
        EXPECT_EQ(pane.enablesAlternateRowsColor(), c.alternateColour) << c.name;
        EXPECT_EQ(pane.enablesGridColor(), c.gridColour) << c.name;
    }
    // The defaults outlive this test, so the key is taken out again. The loop uses EXPECT rather
    // than ASSERT, so a failing case still gets here.
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("QOUseSystemColors"));
}

// Hiding a device moves its row to the end of the list, but showing it again returns it to its old
// place.
TEST(SidebarSettingsPane, TheDevicesListHidesAndShowsDevices)
{
    TestDir d;
    const ZKFileDescPtr a = ZKFileDesc::descNoResolve(d.dir(QStringLiteral("disk-a"))), b = ZKFileDesc::descNoResolve(d.dir(QStringLiteral("disk-b")));
    // The manager is shared by the whole process, so the devices are set before the record and the
    // list are made. The computer comes first, which puts disk-a at row 1.
    QOSidebarItemsManager::sharedManager().setDevices({ZKFileDesc::computer(), a, b});
    const auto settings = QOSidebarSettings::create();
    QOSidebarSelectionViewController list(settings);
    list.setSelectionType(QOSidebarSelectionViewController::Devices);
    ASSERT_EQ(list.rows().size(), 3);
    EXPECT_EQ(list.rows().at(1), (std::pair{QStringLiteral("disk-a"), true}));
    list.toggle(1);
    settle();
    // The computer's name is read from the list itself, so only its check mark is tested here and
    // not what it is called.
    EXPECT_EQ(list.rows(), (QList<std::pair<QString, bool>>{{list.rows().at(0).first, true}, {"disk-b", true}, {"disk-a", false}}));
    EXPECT_EQ(settings->hiddenDevices().size(), 1);
    // toggle() takes a row of the list as it now stands: hidden disk-a has moved from row 1 to row
    // 2.
    list.toggle(2);
    settle();
    EXPECT_TRUE(settings->hiddenDevices().isEmpty());
    EXPECT_EQ(list.rows().at(1), (std::pair{QStringLiteral("disk-a"), true}));
    // Another kind number leaves the list as it is.
    list.setSelectionType(3);
    EXPECT_EQ(list.selectionType(), QOSidebarSelectionViewController::Devices);
}

TEST(SidebarSettingsPane, TheFavoritesListTakesTheNearbySharingPlaceOutAndBackFirst)
{
    const auto settings = QOSidebarSettings::create();
    // Read from the fresh record, so the test holds for whatever number of favourites a new
    // sidebar starts with.
    const qsizetype count = settings->favorites().size();
    // A fresh sidebar lists the place among its favourites.
    ASSERT_GE(QOSidebarSelectionViewController::nearbyFavoriteIndex(settings->favorites()), 0);
    QOSidebarSelectionViewController list(settings);
    list.setSelectionType(QOSidebarSelectionViewController::Favorites);
    // This list has a single row however many favourites there are, and the row stays when
    // unchecked, so the place can be brought back.
    ASSERT_EQ(list.rows(), (QList<std::pair<QString, bool>>{{QStringLiteral("Nearby Sharing"), true}}));
    list.toggle(0);
    settle();
    EXPECT_EQ(QOSidebarSelectionViewController::nearbyFavoriteIndex(settings->favorites()), -1);
    EXPECT_EQ(settings->favorites().size(), count - 1);
    EXPECT_EQ(list.rows(), (QList<std::pair<QString, bool>>{{QStringLiteral("Nearby Sharing"), false}}));
    // Checked again, it comes back as the first favourite.
    list.toggle(0);
    settle();
    EXPECT_EQ(QOSidebarSelectionViewController::nearbyFavoriteIndex(settings->favorites()), 0);
    EXPECT_EQ(settings->favorites().size(), count);
    EXPECT_EQ(list.rows(), (QList<std::pair<QString, bool>>{{QStringLiteral("Nearby Sharing"), true}}));
}

// Unlike a device, a search does not return to its old place: Today starts at row 0 and is last
// when checked again.
TEST(SidebarSettingsPane, TheSearchesListMovesSearchesOutAndBackToTheEnd)
{
    const auto settings = QOSidebarSettings::create();
    QOSidebarSelectionViewController list(settings);
    list.setSelectionType(QOSidebarSelectionViewController::Searches);
    ASSERT_EQ(list.rows().size(), 11);
    EXPECT_EQ(list.rows().first(), (std::pair{QStringLiteral("Today"), true}));
    list.toggle(0);
    settle();
    EXPECT_EQ(list.rows().last(), (std::pair{QStringLiteral("Today"), false}));
    EXPECT_EQ(settings->searches().size(), 10);
    // Row 10 is the last of the eleven, where the unchecked search now sits.
    list.toggle(10);
    settle();
    EXPECT_EQ(list.rows().last(), (std::pair{QStringLiteral("Today"), true}));
    EXPECT_EQ(settings->searches().size(), 11);
}

#include "ZKFontPanelRouter.h"

#include <QFontDialog>

// The panel's style is dropped and its size kept. The group titles follow two points smaller: 13
// gives 11.
TEST(SidebarSettingsPane, AFontPickedInThePanelIsStoredPlain)
{
    const auto settings = QOSidebarSettings::create();
    QOSidebarSettingsViewController pane(settings);
    pane.show();
    pane.showFontPanel();
    ZKFontPanelRouter &router = ZKFontPanelRouter::sharedRouter();
    ASSERT_EQ(router.client(), &pane);
    // Checked with ASSERT because the panel is dereferenced below.
    ASSERT_TRUE(router.panel());
    QFont picked(QStringLiteral("Serif"));
    picked.setPointSizeF(13);
    picked.setBold(true);
    picked.setItalic(true);
    // QFontDialog reports a changed current font right away, so the choice reaches the record
    // without the dialog being accepted.
    router.panel()->setCurrentFont(picked);
    EXPECT_FALSE(settings->textFont().bold());
    EXPECT_FALSE(settings->textFont().italic());
    EXPECT_EQ(settings->textFont().pointSizeF(), 13.0);
    EXPECT_EQ(settings->groupTextFont().pointSizeF(), 11.0);
    // The pane shows itself in the stored font, so it has to match the plain one and not the bold
    // italic one picked.
    EXPECT_EQ(pane.font(), settings->textFont());
}
