// Searching from the toolbar's search field in the real program: the pane lists what the search
// finds below the folder searched, the window is titled by the search, and an empty field goes
// back to the folder.

#include "MenuCrawler.h"
#include "SandboxSession.h"
#include "ZKSavedSearch.h"

#include <QFile>
#include <QJsonDocument>

using namespace e2e;

class Search : public SandboxSession {
protected:
    // Starts with the search field in `mode` (the mode a new field takes is the one last chosen).
    void startInMode(int mode)
    {
        s.file(QStringLiteral(".config/Ombrix/com.velnor.Ombrix.plist"),
               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\"><dict><key>ZKBrowserSearchField_Mode</key><integer>%1</integer></dict></plist>\n")
                   .arg(mode)
                   .toUtf8());
    }

    QString frontTitle()
    {
        const QList<qulonglong> windows = s.programWindows();
        return windows.isEmpty() ? QString() : s.windowName(windows.first());
    }

    // Everything the focused pane lists, as paths: selects all (a click on its empty space puts the
    // keyboard in the list) and reads the selection.
    QStringList listed()
    {
        MenuCrawler c(s, QStringLiteral("search"));
        const QRect view = MenuCrawler::rect(c.state().value(QStringLiteral("browser")).toObject().value(QStringLiteral("rect")));
        if (view.isEmpty() || !s.click(QPoint(view.center().x(), view.bottom() - 20)) || !s.key(QStringLiteral("ctrl+a")))
            return {QStringLiteral("<no view>")};
        QStringList out;
        waitFor([&] {
            out = s.selection();
            return !out.isEmpty();
        });
        out.sort();
        return out;
    }
};

TEST_F(Search, TheFieldsSearchModeListsWhatItFindsBelowTheFolder)
{
    const QString one = s.file(QStringLiteral("sandbox/alpha/inner/report-1.txt"), "x");
    const QString two = s.file(QStringLiteral("sandbox/beta/Report-2.md"), "x");
    const QString three = s.file(QStringLiteral("sandbox/report-3"), "x");
    s.file(QStringLiteral("elsewhere/report-4"), "x");   // outside the folder searched
    startInMode(52);                                      // Search > Selection: the folder shown
    ASSERT_TRUE(launchOnSandbox());

    ASSERT_TRUE(s.key(QStringLiteral("ctrl+alt+f")));    // Search in Window: the keyboard in the field
    ASSERT_TRUE(s.type(QStringLiteral("report")));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return frontTitle() == QStringLiteral("Search for \"report\""); })) << frontTitle().toStdString() << "; " << s.report();
    QStringList found;
    EXPECT_TRUE(waitFor([&] {
        found = listed();
        return found == (QStringList{one, two, three});
    }, 20s)) << found.join(QLatin1Char(',')).toStdString() << "; " << s.report();
    EXPECT_TRUE(s.alive());

    // An empty field goes back to the folder searched.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+alt+f")));
    ASSERT_TRUE(s.key(QStringLiteral("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace Return")));
    EXPECT_TRUE(s.waitForTarget(sandbox));
    EXPECT_TRUE(s.alive());
}

TEST_F(Search, ASavedSearchOpensAsItsResults)
{
    const QString one = s.file(QStringLiteral("sandbox/alpha/report-1.txt"), "x");
    const QString two = s.file(QStringLiteral("sandbox/beta/REPORT-2.md"), "x");
    s.file(QStringLiteral("elsewhere/report-3"), "x");   // outside the search's scope
    const QString saved = s.file(QStringLiteral("sandbox/Papers.savedQOSearch"), QByteArray());
    QFile::remove(saved);
    // What the find window writes: the predicate's keyed archive and the folders searched.
    QString error;
    ASSERT_TRUE(ZKSavedSearch::writeSavedSearch(saved, QStringLiteral("kMDItemFSName BEGINSWITH[cd] \"report\""), {sandbox}, &error))
        << error.toStdString();
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(saved));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+o")));   // File > Open
    EXPECT_TRUE(waitFor([&] { return frontTitle() == QStringLiteral("Spotlight for \"Papers\""); })) << frontTitle().toStdString() << "; " << s.report();
    QStringList found;
    EXPECT_TRUE(waitFor([&] {
        found = listed();
        return found == (QStringList{one, two});
    }, 20s)) << found.join(QLatin1Char(',')).toStdString() << "; " << s.report();
    EXPECT_TRUE(s.alive());
}
