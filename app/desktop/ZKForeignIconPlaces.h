#pragma once
// Where other file managers left the icons of the Desktop folder, so that a person who comes from
// one finds them in place the first time: GVfs's metadata store keeps the positions of Nautilus,
// Caja and Nemo ("metadata::nautilus-icon-position" and the like, "x,y" of the icon's top-left
// corner), which `gio list -a` prints. Read once, while the folder has no attribute file of
// Ombrix's; nothing is written back.
//
// `gio` (libglib2.0-bin) runs with an argument vector, never a shell, off the main thread, and is
// ended after kTimeoutMs; without it, or with output that makes no sense, there are no places.

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class ZKForeignIconPlaces {
public:
    static constexpr int kTimeoutMs = 2000;
    static constexpr qint64 kMaxOutput = 8 * 1024 * 1024;

    // The places in `gio list -a` output, by file name; lines without one, and values that are no
    // pair of integers within ±100000, are skipped.
    static QHash<QString, QPoint> parse(const QByteArray &output);
    // Runs gio on the folder and waits (a worker's call).
    static QHash<QString, QPoint> read(const QString &folder);
    // Runs it on a worker; `done` runs on the main thread while `context` lives.
    static void readAsync(const QString &folder, QObject *context, std::function<void(const QHash<QString, QPoint> &)> done);
};
