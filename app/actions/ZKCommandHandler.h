#pragma once
// The commands on items that every place offers alike, whatever holds the items: Get Info, the six
// copy-path forms, reveal in the system file browser, open an item chosen from a file menu, and
// compare two items. Class operations only; the one state is the cached comparison-tool path.
//
// - Get Info asks first ("Really Open?") for 16 items or more; the inspector itself is installed
//   by the module shelves (setInspectorOpener); without one Get Info cannot act.
// - The copy-path forms write one line per item, joined by "\n", as text on the clipboard:
//   terminal (a path the shell reads back as it is), POSIX path, the colon form starting with the
//   volume's name, the backslash form, the file URI (encoded as GLib does) and the name. Paths
//   that are not UTF-8 are written as their bytes.
// - Reveal in the system file browser calls org.freedesktop.FileManager1.ShowItems on the session
//   bus, only while another process owns that name (canRevealInFileManager).
// - Compare starts "kZKDiffToolPath" (a change of it is taken at once) while it is there, else the
//   first of meld, kompare, kdiff3, diffuse on PATH, detached, with the two paths; a tool that is
//   not an executable file, or a file compared with a folder, beeps.
// Main thread.

#include "ZKFileDesc.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QWidget;

inline const QString kZKDiffToolPath = QStringLiteral("kZKDiffToolPath");

class ZKCommandHandler {
public:
    // ---- Get Info ----
    using InspectorOpener = std::function<void(const ZKFileDescList &descs)>;
    static void setInspectorOpener(InspectorOpener opener);
    static bool canGetInfo();
    static void getInfoForDescs(const ZKFileDescList &descs, const QList<QRect> &screenRects, QWidget *window, bool summary);
    static void getInfoForDesc(const ZKFileDescPtr &desc, const QRect &screenRect, QWidget *window);
    static void doGetInfoForDescs(const ZKFileDescList &descs, bool summary);
    static constexpr int kGetInfoQuestionCount = 16;

    // ---- Copy path ----
    enum PathForm { Terminal, Unix, HFS, Windows, URL, Name };
    // The text of one item in a form (raw bytes: a non-UTF-8 name stays as it is).
    static QByteArray pathText(const ZKFileDescPtr &desc, PathForm form);
    // The lines of the items joined by "\n"; empty when no item has a text.
    static QByteArray pathsText(const ZKFileDescList &descs, PathForm form);
    // Puts pathsText on the clipboard as text; nothing for an empty text.
    static void copyPaths(const ZKFileDescList &descs, PathForm form);
    static void copyTerminalPathAction(const ZKFileDescList &descs) { copyPaths(descs, Terminal); }
    static void copyUnixPathAction(const ZKFileDescList &descs) { copyPaths(descs, Unix); }
    static void copyHFSPathAction(const ZKFileDescList &descs) { copyPaths(descs, HFS); }
    static void copyWindowsPathAction(const ZKFileDescList &descs) { copyPaths(descs, Windows); }
    static void copyURLPathAction(const ZKFileDescList &descs) { copyPaths(descs, URL); }
    static void copyNameAction(const ZKFileDescList &descs) { copyPaths(descs, Name); }
    // A path as a POSIX shell reads it back: shell characters escaped with a backslash, and the
    // whole path in single quotes (a quote as '\'') when it holds a newline, which a
    // backslash cannot keep.
    static QByteArray shellEscapedPath(const QByteArray &nativePath);

    // ---- The system file browser ----
    static const QString &fileManagerService();   // "org.freedesktop.FileManager1"
    static bool canRevealInFileManager();
    // Each item's parent shown with the item selected ("/" for an item without a path); false
    // when no other program serves the interface.
    static bool revealInFinder(const ZKFileDescList &descs);

    // ---- An item chosen from a file menu ----
    // Opens it as a menu's item ({"ui": "menu"}): a folder in the front browser (a new window or
    // tab for a Ctrl- or middle click; never for a keystroke, `byKey`, whose keys are the item's own
    // key equivalent), anything else as a double click would, Ombrix coming forward first for
    // what is not an application.
    static void fileMenuAction(const ZKFileDescPtr &desc, bool byKey = false);

    // ---- Comparing ----
    // The tool (see above), cached; reload looks at the preference again.
    static QString opendiffToolPath(bool reload);
    // Starts the tool with the two paths; false (after a beep) when it cannot.
    static bool compareItem(const ZKFileDescPtr &a, const ZKFileDescPtr &b);
};
