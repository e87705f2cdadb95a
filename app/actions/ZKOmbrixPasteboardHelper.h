#pragma once
// Files on the clipboard, in every form the Linux file managers read and write.
//
// A copy or cut offers these forms, all naming the same items in the same order. Each is made
// from the items as they were copied, the first time a reader asks for it, and then kept: what a
// reader gets never depends on when it asks, and a clipboard manager that takes its copy of every
// form (as Qt hands the clipboard over when we exit) keeps complete bytes.
//   "text/uri-list"                   file URIs, CRLF after each (RFC 2483);
//   "application/x-ombrix-filenames"  our own list {"paths", "cut"} (ZKDragDropUtils);
//   "x-special/gnome-copied-files"    "copy" or "cut", then one URI a line, LF, no trailing newline
//   "x-special/mate-copied-files"     (Nautilus, Nemo, Thunar, PCManFM; Caja);
//   "application/x-kde-cutselection"  "1" for a cut, "0" for a copy (Dolphin);
//   "text/plain"                      the paths joined by "\n";
//   "application/x-ombrix-clipboard-id"  a marker naming this copy, by which we know our own data.
// URIs are encoded as GLib encodes them (ZKPathUtilities::fileURIForPath), so peers compare them
// equal to theirs; names that are not UTF-8 travel byte for byte.
//
// Reading takes our own list first, then the KDE flag, then the GNOME or MATE header, then
// "text/uri-list" alone (a copy), and last the old Nautilus "text/plain" payload that starts with
// "x-special/nautilus-clipboard". Entries that are not absolute local file URIs are skipped.
//
// The end of a cut: once the clipboard no longer holds our cut (another program copied, or the
// cut was pasted and its move succeeded), the cut's notification name is posted once. We tell
// our data by its marker, not by QClipboard::ownsClipboard(), which some platforms never answer
// true (offscreen among them). Main thread only.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QMimeData;

inline const QString kZKGnomeCopiedFilesMimeType = QStringLiteral("x-special/gnome-copied-files");
inline const QString kZKMateCopiedFilesMimeType = QStringLiteral("x-special/mate-copied-files");
inline const QString kZKKdeCutSelectionMimeType = QStringLiteral("application/x-kde-cutselection");
inline const QString kZKOmbrixClipboardIDMimeType = QStringLiteral("application/x-ombrix-clipboard-id");

class ZKOmbrixPasteboardHelper {
public:
    struct Contents {
        QList<QByteArray> paths;   // raw path bytes, in order
        bool cut = false;
        bool ours = false;         // read from our own list
    };

    // Writes the items to the clipboard (see above); a cut remembers `notificationName` and posts
    // it when the cut ends. False, writing nothing, for no usable item.
    static bool helper(const ZKFileDescList &descs, bool cut, const QString &notificationName);
    static bool writePaths(const QList<QByteArray> &nativePaths, bool cut, const QString &notificationName);

    // The data of a copy or cut of these paths, every form offered (the caller owns it).
    static QMimeData *mimeDataForPaths(const QList<QByteArray> &nativePaths, bool cut, const QByteArray &marker = {});

    // The files the data names, and whether they were cut.
    static Contents readContents(const QMimeData *data);
    // The files on the clipboard now.
    static Contents clipboardContents();
    // Whether the data (the clipboard) offers files in a form we read.
    static bool hasFiles(const QMimeData *data);
    static bool clipboardHasFiles();

    // The paths that still name something (one lstat each, links not followed), in order.
    static QList<QByteArray> existingPaths(const QList<QByteArray> &nativePaths);

    // A cut handed to a move under `token`. When the move succeeds the clipboard is emptied (if it
    // still holds that cut), which ends the cut; when it fails the cut stays on the clipboard, so
    // the items not moved can be pasted again. Until the move ends, isClipboardCutBeingPasted()
    // answers true while the clipboard holds that cut, so it is not pasted twice.
    static void pastingCut(const Contents &contents, const ZKActionTokenPtr &token);
    static bool isClipboardCutBeingPasted();

    // Empties the clipboard.
    static void clearClipboard();

    // The GNOME/MATE body for these URIs ("copy"/"cut" line, then one URI a line, no trailing LF).
    static QByteArray gnomeCopiedFiles(const QList<QByteArray> &uris, bool cut);
};
