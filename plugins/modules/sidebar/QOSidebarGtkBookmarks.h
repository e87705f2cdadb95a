#pragma once
// The favourites other file managers share: the GTK bookmarks file
// ($XDG_CONFIG_HOME/gtk-3.0/bookmarks, one "URI[ label]" a line), which the sidebar follows as
// the GTK file managers do (a favourite the user adds is appended, one dragged out is removed,
// every other line stays as it was, in its order), and KDE's places file
// ($XDG_DATA_HOME/user-places.xbel), which is only read.
//
// Reading looks at the first kReadCap bytes; a rewrite keeps every byte of the lines it does not
// change, however long the file, and replaces the file atomically.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

class QOSidebarGtkBookmarks {
public:
    static constexpr qint64 kReadCap = 1 << 20;

    struct Entry {
        QUrl url;
        QString label;
    };

    static QString gtkPath();
    static QString kdePath();

    // The file URLs of the GTK file, in order (other schemes and junk lines skipped).
    static QList<Entry> readGtk(const QString &path = gtkPath());
    // The file URLs of KDE's places, hidden and system places left out; a file that does not
    // parse gives nothing (and is logged).
    static QList<Entry> readKde(const QString &path = kdePath());
    // The local folders the two files name (GTK's first), each once, as native paths.
    static QList<QByteArray> sharedFolders();

    // Appends "URI label" unless a line names the URI already. False when the file could not be
    // written.
    static bool append(const QUrl &url, const QString &label, const QString &path = gtkPath());
    // Takes out the lines that name the URI. False when the file could not be written.
    static bool remove(const QUrl &url, const QString &path = gtkPath());

    // The URI of a line ("" for a blank line).
    static QByteArray lineURI(const QByteArray &line);
};
