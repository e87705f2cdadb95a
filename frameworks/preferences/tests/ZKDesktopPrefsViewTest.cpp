// The Desktop sub-pane: its switches change the desktop's options, which the desktop follows, and
// show a change of them made elsewhere.

#include "ZKDesktopPrefsView.h"
#include "ZKDesktopOptionsModel.h"

#include <QCheckBox>
#include <gtest/gtest.h>

// Runs each switch in both directions against the options object the pane itself hands out: a
// click has to change the option, and a change of the option has to move the box. Pointers to the
// getter and setter let one loop cover the five options.
TEST(ZKDesktopPrefsView, SwitchesAreTheDesktopsOptions)
{
    ZKDesktopPrefsView view;
    const std::shared_ptr<ZKDesktopOptionsModel> options = view.desktopOptions();
    ASSERT_NE(options, nullptr);
    const struct {
        const char *option;
        bool (ZKDesktopOptionsModel::*get)() const;
        void (ZKDesktopOptionsModel::*set)(bool);
    } switches[] = {
        {"showDesktop", &ZKDesktopOptionsModel::showDesktop, &ZKDesktopOptionsModel::setShowDesktop},
        {"includeFilesAndFolders", &ZKDesktopOptionsModel::includeFilesAndFolders, &ZKDesktopOptionsModel::setIncludeFilesAndFolders},
        {"includeHardDisks", &ZKDesktopOptionsModel::includeHardDisks, &ZKDesktopOptionsModel::setIncludeHardDisks},
        {"includeRemovableMedia", &ZKDesktopOptionsModel::includeRemovableMedia, &ZKDesktopOptionsModel::setIncludeRemovableMedia},
        {"includeNetworkServers", &ZKDesktopOptionsModel::includeNetworkServers, &ZKDesktopOptionsModel::setIncludeNetworkServers},
    };
    for (const auto &s : switches) {
        SCOPED_TRACE(s.option);
        // The box is found by the option's name, so a renamed option gives a null box and stops
        // the test.
        QCheckBox *box = view.optionSwitch(QString::fromLatin1(s.option));
        ASSERT_NE(box, nullptr);
        // The starting state is read and not assumed, as options may already be on or off.
        const bool was = (options.get()->*s.get)();
        EXPECT_EQ(box->isChecked(), was);
        box->click();
        EXPECT_EQ((options.get()->*s.get)(), !was);
        // Changed elsewhere (the desktop's View Options): the switch follows.
        (options.get()->*s.set)(was);
        EXPECT_EQ(box->isChecked(), was);
    }
}
