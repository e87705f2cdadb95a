// The window title follows the folder shown: display name or full path, "(Shared)" for a Samba
// usershare, renames and moves by another program, deletion, and setters that were replaced.

#include "TestDir.h"
#include "ZKUserDefaults.h"
#include "ZKUsershares.h"
#include "ZKWindowTitleSetter.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The owner: it names its window only to the setter it holds now.
struct Owner : ZKWindowURLSetterDelegate {
    QWidget window;
    std::unique_ptr<ZKWindowTitleSetter> setter;
    int refused = 0;   // setters told no
    QWidget *windowURLSetter_window(ZKWindowTitleSetter *s) override
    {
        if (s == setter.get())
            return &window;
        ++refused;
        return nullptr;
    }
    void show(const QString &path) { show(ZKFileDesc::descNoResolve(path)); }
    void show(const ZKFileDescPtr &desc)
    {
        drop();
        setter = ZKWindowTitleSetter::setter(desc, this);
    }
    void drop()
    {
        if (setter)
            setter->clearDelegate();
        setter.reset();
    }
    ~Owner() override { drop(); }
    bool titleBecomes(const QString &title)
    {
        return QTest::qWaitFor([&] { return window.windowTitle() == title; }, 10000);
    }
};

void run(const QString &program, const QStringList &args)
{
    ASSERT_EQ(QProcess::execute(program, args), 0) << program.toStdString();
}

} // namespace

TEST(WindowTitleSetter, DisplayNameFullPathAndSharedFolders)
{
    TestDir t;
    const QString plain = t.dir("Projects");
    const QString shared = t.dir("Music");
    ZKUsershares::setUsersharePathOverride(t.dir("usershares"));
    t.file("usershares/music", "#VERSION 2\npath=" + shared.toUtf8() + "\nusershare_acl=S-1-1-0:F,\nguest_ok=n\n");

    const struct {
        QString folder;
        bool posixPath;
        QString title;
    } cases[] = {
        {plain, false, QStringLiteral("Projects")},
        {plain, true, plain},
        {shared, false, QStringLiteral("Music (Shared)")},
        {shared, true, shared + QStringLiteral(" (Shared)")},
    };
    for (const auto &c : cases) {
        ZKUserDefaults::standardUserDefaults().setBool(ZKWindowTitleSetter::kShowPosixPathKey, c.posixPath);
        Owner owner;
        owner.show(c.folder);
        EXPECT_TRUE(owner.titleBecomes(c.title)) << owner.window.windowTitle().toStdString() << " for " << c.title.toStdString();
        EXPECT_EQ(owner.window.windowFilePath(), c.folder);
    }
    ZKUserDefaults::standardUserDefaults().setBool(ZKWindowTitleSetter::kShowPosixPathKey, false);
    ZKUsershares::setUsersharePathOverride({});

    // A name that is not UTF-8 shows through the display-name escapes.
    const QByteArray raw = QFile::encodeName(t.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    const ZKFileDescPtr odd = ZKFileDesc::descNoResolve(raw);
    Owner owner;
    owner.show(odd);
    EXPECT_TRUE(owner.titleBecomes(odd->displayName())) << owner.window.windowTitle().toStdString();
    EXPECT_FALSE(owner.window.windowTitle().contains(QChar::ReplacementCharacter));

    // The computer root.
    owner.show(ZKFileDesc::computer());
    EXPECT_TRUE(owner.titleBecomes(QStringLiteral("Computer")));
}

TEST(WindowTitleSetter, FollowsRenamesAndMovesByAnotherProgramAndGoesEmptyWhenDeleted)
{
    TestDir t;
    const QString before = t.dir("before");
    t.dir("elsewhere");
    Owner owner;
    owner.show(before);
    ASSERT_TRUE(owner.titleBecomes(QStringLiteral("before")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.setter->renameWatcher() != nullptr; }));

    // Renamed by mv in another process.
    run(QStringLiteral("mv"), {before, t.abs("after")});
    EXPECT_TRUE(owner.titleBecomes(QStringLiteral("after"))) << owner.window.windowTitle().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner.window.windowFilePath() == t.abs("after"); }));

    // Moved into another folder, then renamed there: still followed.
    run(QStringLiteral("mv"), {t.abs("after"), t.abs("elsewhere/moved")});
    EXPECT_TRUE(owner.titleBecomes(QStringLiteral("moved"))) << owner.window.windowTitle().toStdString();
    run(QStringLiteral("mv"), {t.abs("elsewhere/moved"), t.abs("elsewhere/again")});
    EXPECT_TRUE(owner.titleBecomes(QStringLiteral("again"))) << owner.window.windowTitle().toStdString();

    // Deleted: the title goes empty (the program's name shows) and no file is represented.
    run(QStringLiteral("rm"), {QStringLiteral("-r"), t.abs("elsewhere/again")});
    EXPECT_TRUE(owner.titleBecomes(QStringLiteral("Ombrix"))) << owner.window.windowTitle().toStdString();
    EXPECT_TRUE(owner.window.windowFilePath().isEmpty());
}

TEST(WindowTitleSetter, AReplacedSetterChangesNothing)
{
    TestDir t;
    const QString first = t.dir("first");
    const QString second = t.dir("second");
    Owner owner;
    owner.show(first);
    ASSERT_TRUE(owner.titleBecomes(QStringLiteral("first")));

    // The owner holds another setter now; the old one, still alive and watching, must not touch
    // the window when its folder is renamed.
    std::unique_ptr<ZKWindowTitleSetter> old = std::move(owner.setter);
    owner.show(second);
    ASSERT_TRUE(owner.titleBecomes(QStringLiteral("second")));
    const int refusedBefore = owner.refused;
    run(QStringLiteral("mv"), {first, t.abs("renamed")});
    // The old setter saw the rename and asked for the window, in vain.
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner.refused > refusedBefore; }, 10000));
    EXPECT_EQ(owner.window.windowTitle(), QStringLiteral("second"));
    EXPECT_EQ(old->renameWatcher(), nullptr) << "a setter without a window watches nothing";
    old->clearDelegate();
}
