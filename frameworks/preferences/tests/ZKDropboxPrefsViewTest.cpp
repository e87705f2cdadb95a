// The Dropbox sub-pane alone, with a stand-in client: what it shows with and without a folder,
// signed in or not, while a sign-in is under way, and what the link button does.

#include "ZKDropboxPrefsView.h"
#include "PerTestReset.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
// The client set in the first test holds references to that test's locals, so it must not be kept
// for the next one. The stored folder is cleared because it decides whether the link button is
// enabled.
const PerTestReset dropboxPaneState([] {
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ZKDropboxPath"));
    ZKDropboxPrefsView::setClient({});
});
} // namespace

TEST(ZKDropboxPrefsView, ShowsTheFolderAndTheAccount)
{
    bool signedIn = false;
    int unlinked = 0;
    // The first function answers whether an account is signed in, the second signs out. Both work
    // on the locals above, so changing `signedIn` later changes what the pane is told.
    ZKDropboxPrefsView::setClient({[&] { return signedIn; }, [&] { ++unlinked, signedIn = false; }});
    // Two independent rules: the button's text follows the account, its enabled state follows the
    // folder. So "Unlink" can be shown on a disabled button, when signed in without a folder. An
    // empty path and a value that is not text count as no folder.
    const struct {
        const char *name;
        QVariant path;
        bool signedIn;
        QString shown, button;
        bool enabled;
    } cases[] = {
        {"no folder", QVariant(), false, QStringLiteral("Dropbox is not set."), QStringLiteral("Link"), false},
        {"no folder, signed in", QString(), true, QStringLiteral("Dropbox is not set."), QStringLiteral("Unlink"), false},
        {"a folder", QStringLiteral("/home/me/Dropbox"), false, QStringLiteral("/home/me/Dropbox"), QStringLiteral("Link"), true},
        {"a folder, signed in", QStringLiteral("/home/me/Dropbox"), true, QStringLiteral("/home/me/Dropbox"), QStringLiteral("Unlink"), true},
        {"not text", 42, true, QStringLiteral("Dropbox is not set."), QStringLiteral("Unlink"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signedIn = c.signedIn;
        ZKUserDefaults::standardUserDefaults().setObject(QStringLiteral("ZKDropboxPath"), c.path);
        ZKDropboxPrefsView view;
        EXPECT_EQ(view.dropboxPathTextField()->text(), c.shown);
        EXPECT_EQ(view.linkButton()->text(), c.button);
        EXPECT_EQ(view.linkButton()->isEnabled(), c.enabled);
        EXPECT_EQ(view.linkAlertCheckbox()->isEnabled(), c.enabled);
    }
    // Unlinking signs out and the button reads Link at once.
    signedIn = true;
    ZKUserDefaults::standardUserDefaults().setObject(QStringLiteral("ZKDropboxPath"), QStringLiteral("/home/me/Dropbox"));
    ZKDropboxPrefsView view;
    view.linkButton()->click();
    EXPECT_EQ(unlinked, 1);
    // The same view is asked again, so the pane has to refresh itself after the sign-out.
    EXPECT_EQ(view.linkButton()->text(), QStringLiteral("Link"));
}

// Plays the part of the sign-in by posting its notifications, so no account is needed. The pane
// only asks for authorization; the start and end notices then switch its loading state on and off.
TEST(ZKDropboxPrefsView, ASignInUnderWayDisablesTheLinkButton)
{
    // Without a folder the link button is disabled, and click() on a disabled button does nothing.
    ZKUserDefaults::standardUserDefaults().setObject(QStringLiteral("ZKDropboxPath"), QStringLiteral("/home/me/Dropbox"));
    ZKDropboxPrefsView view;
    int asked = 0;
    ZKObservation authorize = ZKNotificationCenter::defaultCenter().addObserver(QStringLiteral("ZKDropboxPrefsAuthorize"), nullptr,
                                                                                [&](const ZKNotification &) { ++asked; });
    view.linkButton()->click();
    // Checked right after the click, so the request has to be delivered before click() returns.
    EXPECT_EQ(asked, 1);
    ZKNotificationCenter::defaultCenter().post(QStringLiteral("ZKDropboxAuthorizationStarted"));
    EXPECT_TRUE(view.isLoading());
    EXPECT_FALSE(view.linkButton()->isEnabled());
    ZKNotificationCenter::defaultCenter().post(QStringLiteral("ZKDropboxAuthorizationEnded"));
    EXPECT_FALSE(view.isLoading());
    // The button comes back enabled because a folder is still stored; the end of the sign-in alone
    // would not be enough.
    EXPECT_TRUE(view.linkButton()->isEnabled());
    // A new folder shows when the manager says so.
    ZKUserDefaults::standardUserDefaults().setObject(QStringLiteral("ZKDropboxPath"), QStringLiteral("/home/me/Box"));
    ZKNotificationCenter::defaultCenter().post(QStringLiteral("ZKDropboxPathUpdated"));
    EXPECT_EQ(view.dropboxPathTextField()->text(), QStringLiteral("/home/me/Box"));
}
