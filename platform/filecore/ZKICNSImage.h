#pragma once
// Custom icons of files and folders, given as icon-family (.icns) data.
//
// The data is kept once per content as $XDG_DATA_HOME/Ombrix/CustomIcons/<sha256>.icns and set
// where Linux file managers look for an item's own icon:
// - the GIO attribute "metadata::custom-icon" (the file's URI), written with the `gio` tool; it
//   takes only where the GVfs metadata service runs (GNOME family);
// - for a folder also "Icon=" (the file's path) in the [Desktop Entry] group of its ".directory"
//   file (KDE family). Other lines of that file are kept; a ".directory" that is not a plain file
//   (a link) is never read or written through.
// Setting succeeds when either place took the icon; where neither can be written the answer is
// -ENOTSUP (or, for a folder, why its ".directory" could not be written). Removing undoes both.
// The kept data is not removed (other items may show it); data kept for a request that nothing
// took is removed again.
//
// All calls answer 0 or -errno and take native paths; items that are links are never followed.

#include <QByteArray>
#include <QString>

class ZKICNSImage {
public:
    // Whether `data` is an icon family: the "icns" magic, the length of the whole data, and
    // elements (a type and a length of at least 8 each) that fill the rest exactly.
    static bool isICNSData(const QByteArray &data);
    // Where `data` is kept.
    static QString storedIconPath(const QByteArray &data);

    static int setAsCustomIconForFile(const QByteArray &path, const QByteArray &icnsData);
    static int setAsCustomIconForDirectory(const QByteArray &path, const QByteArray &icnsData);
    static int removeCustomIconFromFile(const QByteArray &path);
    static int removeCustomIconFromDirectory(const QByteArray &path);
};
