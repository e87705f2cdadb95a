/*
 * Maps each sound to a freedesktop theme event and plays it through a detached canberra-gtk-play.
 * soundThemePlayer only builds the function; setPlayer has to install it in the shared instance
 * before a play call is heard.
 */
#include "ZKSystemSound.h"

#include <QProcess>
#include <QStandardPaths>

ZKSystemSound &ZKSystemSound::sharedInstance()
{
    // Not deleted, so it stays usable while other statics are destroyed at exit.
    static ZKSystemSound *s = new ZKSystemSound;
    return *s;
}

QString ZKSystemSound::eventName(Sound s)
{
    switch (s) {
    case CopyComplete:
    case Complete:
        return QStringLiteral("complete");
    case MoveToTrash:
    case EmptyTrash:
        return QStringLiteral("trash-empty");
    case BezelTick:
        return QStringLiteral("audio-volume-change");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("complete");
}

std::function<void(ZKSystemSound::Sound)> ZKSystemSound::soundThemePlayer()
{
    return [](Sound s) {
        // Looked up each time: installing the program later takes effect without a restart.
        const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
        if (player.isEmpty())
            return;
        QProcess::startDetached(player, {QStringLiteral("--id=") + eventName(s),
                                         QStringLiteral("--description=Ombrix")});
    };
}
