#pragma once
// ZKLaunchServices: the one place where Ombrix learns which applications open an item and starts
// them, the freedesktop way.
//
// Handlers. An item's MIME type (QMimeDatabase: by name, aliases resolved) is looked up in the
// mimeapps.list files in the freedesktop order ($XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, then the
// deprecated $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/*/applications, each first in its
// "$desktop-mimeapps.list" variants for $XDG_CURRENT_DESKTOP), with their groups "[Default
// Applications]", "[Added Associations]" and "[Removed Associations]", and in each application
// folder's "mimeinfo.cache" (or the entries' MimeType where a folder has none). A more specific type
// is asked before its parent types. A file may name its own application in the extended attribute
// "user.ombrix.application" (a desktop-file ID); that one is asked first.
//
// Starting. Children get an argument vector built from the entry's Exec (ZKDesktopEntry), never a
// shell command; they start detached in the entry's Path (else the home folder). Terminal entries
// run inside "x-terminal-emulator -e". DBusActivatable entries are asked over the session bus
// (org.freedesktop.Application.Open / Activate); when that fails, Exec is used.
//
// Failures (no handler, an entry that cannot be started) are posted as
// kLaunchServicesFailedNotification, object none, with the items that were not opened under
// kLaunchServicesFailedNotification_key (a QVariant holding a ZKFileDescList) and the reason text
// under kLaunchServicesFailedReasonKey.
//
// The index of entries and associations is read once and read again when one of its files or
// folders changes (modification times, checked at most every few hundred milliseconds). Lookups
// are safe from any thread; launching is for the main thread.

#include "ZKDesktopEntry.h"
#include "ZKFileDesc.h"

#include <QList>
#include <QString>
#include <QUrl>

inline const QString kLaunchServicesFailedNotification = QStringLiteral("kLaunchServicesFailedNotification");
inline const QString kLaunchServicesFailedNotification_key = QStringLiteral("kLaunchServicesFailedNotification_key");
inline const QString kLaunchServicesFailedReasonKey = QStringLiteral("kLaunchServicesFailedReasonKey");
// The extended attribute that binds one file to an application (a desktop-file ID).
inline constexpr const char *kApplicationBindingXattr = "user.ombrix.application";

class ZKLaunchServices {
public:
    // Launch flags, passed through by the callers; only the new-instance bit changes anything here
    // (it is ignored: every start is a new process or a D-Bus request).
    enum : quint32 {
        kLaunchDefaults = 0x00000001,
        kLaunchNewInstance = 0x00080000,
        kLaunchSkipTrustCheck = 0x04000000,   // has no counterpart here
    };

    // ---- Starting --------------------------------------------------------------------------------
    // Opens the items: with `app` (a ".desktop" path or a desktop-file ID) all of them with that
    // application; without it each with its own default handler, grouped so that one application
    // gets all of its items at once when its Exec takes several (%F, %U). An application entry
    // among the items (a ".desktop" file of Type=Application) without `app` is started itself.
    // Answers true when every item was handed to a started child or bus request; the items that
    // were not are posted in kLaunchServicesFailedNotification.
    static bool launchDescs(const ZKFileDescList &items, const QString &app = {}, quint32 launchFlags = kLaunchDefaults);
    // Starts `entry` with the items (none: the application alone). False, and nothing posted,
    // when it could not be started; `error` says why.
    static bool launchEntry(const ZKDesktopEntryPtr &entry, const ZKFileDescList &items, QString *error = nullptr);
    // The same with URLs (remote or local) as targets.
    static bool launchEntryWithURLs(const ZKDesktopEntryPtr &entry, const QList<QUrl> &urls, QString *error = nullptr);

    // Starts argv[0] (looked up in PATH) detached: its own session, reparented to init, stdin from
    // /dev/null, working in `dir` (empty: ours). False with a reason when it could not be executed.
    static bool startDetached(const QList<QByteArray> &argv, const QByteArray &dir, QString *error = nullptr);

    // ---- Handlers (any thread) -------------------------------------------------------------------
    // The ".desktop" files of every application that opens the item, the default first, without
    // duplicates; empty when none. Safe on workers.
    static QList<QUrl> applicationURLsForItem(const ZKFileDescPtr &item);
    // The same as entries.
    static ZKDesktopEntryList applicationsForItem(const ZKFileDescPtr &item);
    // The application that opens the item by default (the file's own binding, else its type's
    // default), or null.
    static ZKDesktopEntryPtr defaultApplicationForItem(const ZKFileDescPtr &item);
    static ZKDesktopEntryPtr defaultApplicationForMimeType(const QString &mimeType);
    static ZKDesktopEntryList applicationsForMimeType(const QString &mimeType);
    // The MIME type the lookups use for an item (by name; "inode/directory" for folders;
    // "application/x-desktop" answers for launcher files too).
    static QString mimeTypeForItem(const ZKFileDescPtr &item);
    // The entry of a ".desktop" path or a desktop-file ID; null when neither reads.
    static ZKDesktopEntryPtr applicationForPath(const QString &pathOrId);

    // ---- Changing associations -----------------------------------------------------------------
    // Makes the application the default for the type in $XDG_CONFIG_HOME/mimeapps.list (and adds
    // it to the type's added associations), keeping every other line and comment; written
    // atomically. False with a reason when the file cannot be written.
    static bool setDefaultApplication(const QString &mimeType, const QString &desktopId, QString *error = nullptr);
    // The file's own application (its "user.ombrix.application" attribute), "" when none.
    static QString boundApplication(const ZKFileDescPtr &item);
    // Binds the file to an application; an empty ID removes the binding.
    static bool setBoundApplication(const ZKFileDescPtr &item, const QString &desktopId, QString *error = nullptr);

    // ---- The index -------------------------------------------------------------------------------
    // Every application entry (Type=Application, not Hidden, usable), shadowing applied.
    static ZKDesktopEntryList allApplications();
    // Reads the entries and associations again at the next lookup.
    static void invalidate();
};

