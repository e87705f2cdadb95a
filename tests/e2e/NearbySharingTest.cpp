// The nearby-sharing place as a person reaches it: typed into Go to Folder, or given on the
// command line. The pane then shows the nearby-sharing radar in place of its tabs, with its path
// bar hidden; going to another folder brings the tabs and the path bar back. The session has no
// Avahi daemon (its system bus is nowhere), so the view says that it needs one; a receiver (the
// unit tests' receiver program, with its own key and folder) is handed to the program as DNS-SD
// would report it, and a file dragged from another program onto its picture arrives there.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace e2e;

class NearbySharing : public SandboxSession {
protected:
    void SetUp() override
    {
        SandboxSession::SetUp();
        // Whatever runs on this machine, the program finds no Avahi daemon.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + s.root() + QStringLiteral("/no-system-bus")));
    }
    void TearDown() override { qunsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    QString place() const { return s.path(QStringLiteral(".local/share/Ombrix/Nearby Sharing")); }

    QList<QJsonObject> nearbyPanes()
    {
        MenuCrawler crawler(s, QStringLiteral("nearby"));
        QList<QJsonObject> out;
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("nearby")).toArray())
            out << v.toObject();
        return out;
    }

    // Waits until one pane shows the radar with the note about the Avahi service.
    ::testing::AssertionResult waitForRadar()
    {
        QList<QJsonObject> last;
        if (waitFor([&] {
                last = nearbyPanes();
                return last.size() == 1 && last.first().value(QStringLiteral("shown")).toBool()
                       && !last.first().value(QStringLiteral("note")).toString().isEmpty();
            }, 15s)) {
            const QJsonObject pane = last.first();
            if (pane.value(QStringLiteral("view")).toString() != QLatin1String("QOAirDropViewController"))
                return ::testing::AssertionFailure() << "shown: " << pane.value(QStringLiteral("view")).toString().toStdString();
            return ::testing::AssertionSuccess();
        }
        QStringList views;
        for (const QJsonObject &p : last)
            views << QString::fromUtf8(QJsonDocument(p).toJson(QJsonDocument::Compact));
        return ::testing::AssertionFailure() << "nearby panes: " << views.join(QStringLiteral("; ")).toStdString() << "; " << s.report();
    }
};

TEST_F(NearbySharing, GoToFolderShowsTheRadarInPlaceOfTheTabs)
{
    ASSERT_TRUE(launchOnSandbox());
    // The place is there from the first window on, empty.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(place()).isDir(); }));
    EXPECT_TRUE(QDir(place()).isEmpty());
    EXPECT_TRUE(nearbyPanes().isEmpty());

    ASSERT_TRUE(s.key(QStringLiteral("ctrl+shift+g")));
    ASSERT_TRUE(waitFor([&] {
        MenuCrawler crawler(s, QStringLiteral("goto"));
        return crawler.state().value(QStringLiteral("focus")).toObject().value(QStringLiteral("widget")).toString()
               == QLatin1String("ZKGotoFolderSearchField");
    })) << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(s.type(place()));
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(s.waitForTarget(place()));
    ASSERT_TRUE(waitForRadar());
    const QJsonObject pane = nearbyPanes().first();
    EXPECT_EQ(pane.value(QStringLiteral("pathBarHeight")).toInt(-1), 0);
    EXPECT_TRUE(pane.value(QStringLiteral("caption")).toString().contains(QStringLiteral("Nearby Sharing")));
    EXPECT_EQ(pane.value(QStringLiteral("note")).toString(), QStringLiteral("Nearby sharing needs the Avahi service (avahi-daemon)."));
    EXPECT_TRUE(pane.value(QStringLiteral("receivers")).toArray().isEmpty());

    // Back to a folder: the tabs and the path bar return.
    ASSERT_TRUE(s.key(QStringLiteral("alt+Left")));
    ASSERT_TRUE(s.waitForTarget(sandbox));
    EXPECT_TRUE(waitFor([&] { return nearbyPanes().isEmpty(); }));
    ASSERT_TRUE(s.alive());
}

TEST_F(NearbySharing, AFileDraggedOntoAReceiversPictureArrivesThere)
{
    s.dir(QStringLiteral(".local/share/Ombrix/Nearby Sharing"));
    ASSERT_TRUE(s.launch({place()}));
    ASSERT_TRUE(waitForRadar());

    const QString folder = s.root() + QStringLiteral("/receiver");
    Helper receiver = s.spawn({QStringLiteral(NEARBY_TEST_RECEIVER), QStringLiteral("--folder"), folder, QStringLiteral("--name"),
                               QStringLiteral("Desk <b>two</b>")},
                              QStringLiteral("receiver"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(folder + QStringLiteral("/ready")); }, 20s));
    QFile ready(folder + QStringLiteral("/ready"));
    ASSERT_TRUE(ready.open(QIODevice::ReadOnly));
    const QList<QByteArray> parts = ready.readAll().trimmed().split(' ');
    const QDBusMessage answer = s.call(kAppPath, kTestInterface, QStringLiteral("NearbyReceiver"),
                                       {QStringLiteral("Desk"), QStringLiteral("127.0.0.1"), QVariant::fromValue(ushort(parts.value(0).toUShort())),
                                        QString::fromLatin1(parts.value(1))});
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    ASSERT_TRUE(answer.arguments().value(0).toBool());
    QRect picture;
    ASSERT_TRUE(waitFor([&] {
        const QList<QJsonObject> panes = nearbyPanes();
        if (panes.isEmpty() || panes.first().value(QStringLiteral("receivers")).toArray() != QJsonArray{QStringLiteral("Desk <b>two</b>")})
            return false;
        picture = MenuCrawler::rect(panes.first().value(QStringLiteral("pictures")).toArray().first());
        return picture.width() == 64;   // grown in
    }, 15s)) << s.report();

    // From another program, as a person drags a file from it.
    Helper source = s.spawn({QStringLiteral("/usr/bin/python3"), QStringLiteral(E2E_SOURCE_DIR "/gtk-drag.py"), uri(text)}, QStringLiteral("gtk-drag"));
    QString found;
    ASSERT_TRUE(waitFor([&] {
        found.clear();
        s.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("e2e drag source")}, &found);
        return !found.trimmed().isEmpty();
    })) << "the drag source did not show";
    const QRect handle = s.windowGeometry(found.trimmed().split(QLatin1Char('\n')).first().toULongLong());
    ASSERT_TRUE(waitFor([&] {
        QFile f(source.stdoutPath);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("ready");
    })) << "the drag source did not start";
    auto n = [](int v) { return QString::number(v); };
    const QPoint from = handle.center(), to = picture.center();
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (const QPoint &p : {from + QPoint(8, 8), from + QPoint(20, 20), (from + to) / 2, to - QPoint(6, 6), to, to + QPoint(1, 0)})
        ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("sleep"), QStringLiteral("0.15")}));
    ASSERT_TRUE(s.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));

    const QString arrived = folder + QStringLiteral("/received/a.txt");
    EXPECT_TRUE(waitFor([&] { return QFile::exists(arrived); }, 20s)) << s.report();
    QFile f(arrived);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("alpha text\n"));
    ASSERT_TRUE(s.alive());
}

TEST_F(NearbySharing, ThePlaceGivenOnTheCommandLineOpensOnTheRadar)
{
    s.dir(QStringLiteral(".local/share/Ombrix/Nearby Sharing"));
    ASSERT_TRUE(s.launch({place()}));
    ASSERT_TRUE(s.waitForTarget(place()));
    ASSERT_TRUE(waitForRadar());
    EXPECT_EQ(nearbyPanes().first().value(QStringLiteral("pathBarHeight")).toInt(-1), 0);
    ASSERT_TRUE(s.alive());
}
