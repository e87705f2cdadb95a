// The desktop's player of the program's sounds: which sound theme event each sound asks for, and
// that a missing player program plays nothing and stops nothing.

#include "TestDir.h"
#include "ZKSystemSound.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QByteArray played(const QString &log)
{
    QFile f(log);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(ZKSystemSound, TheThemePlayerAsksCanberraForEachSoundsEventAndIsQuietWithoutIt)
{
    TestDir d;
    const QByteArray oldPath = qgetenv("PATH");
    // A stand-in canberra-gtk-play that writes down the arguments it was given.
    const QString log = d.abs(QStringLiteral("played"));
    const QString tool = d.file(QStringLiteral("bin/canberra-gtk-play"),
                                QByteArray("#!/bin/sh\necho \"$@\" >> '") + QFile::encodeName(log) + "'\n");
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(d.abs(QStringLiteral("bin"))));

    const struct {
        ZKSystemSound::Sound sound;
        const char *line;
    } cases[] = {
        {ZKSystemSound::CopyComplete, "--id=complete --description=Ombrix"},
        {ZKSystemSound::Complete, "--id=complete --description=Ombrix"},
        {ZKSystemSound::MoveToTrash, "--id=trash-empty --description=Ombrix"},
        {ZKSystemSound::EmptyTrash, "--id=trash-empty --description=Ombrix"},
        {ZKSystemSound::BezelTick, "--id=audio-volume-change --description=Ombrix"},
    };
    ZKSystemSound &sound = ZKSystemSound::sharedInstance();
    sound.setPlayer(ZKSystemSound::soundThemePlayer());
    QByteArray expected;
    for (const auto &c : cases) {
        switch (c.sound) {
        case ZKSystemSound::CopyComplete: sound.playCopyCompleteSound(); break;
        case ZKSystemSound::Complete: sound.playCompleteSound(); break;
        case ZKSystemSound::MoveToTrash: sound.playMoveToTrashSound(); break;
        case ZKSystemSound::EmptyTrash: sound.playEmptyTrashSound(); break;
        case ZKSystemSound::BezelTick: sound.playBezelTickSound(); break;
        }
        expected += QByteArray(c.line) + '\n';
        // One at a time, so the lines come in order.
        EXPECT_TRUE(QTest::qWaitFor([&] { return played(log) == expected; }, 10000)) << played(log).constData();
    }

    // Without the program: nothing runs and nothing fails.
    QFile::remove(tool);
    sound.playCompleteSound();
    QTest::qWait(200);
    EXPECT_EQ(played(log), expected);

    sound.setPlayer({});
    qputenv("PATH", oldPath);
}
