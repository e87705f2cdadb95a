#pragma once
// The file launcher: the one route by which items are opened. It decides, item by item, whether
// Ombrix handles an item itself or hands it to its application:
//
//   1. archives Ombrix can expand ("kDecompressWithOmbrix") expand in the active browser;
//   2. documents for the text editor open in the built-in one (ZKDocumentController), or in the
//      application the user default "textEditorApplicationPath" names;
//   3. saved searches ("….savedQOSearch", "….cannedSearch") run in a browser: the first in the
//      window's browser (else the active one), the others in new windows;
//   4. images for the image viewer go to the image plug-in when one is installed;
//   5. location files (".desktop" links, ".url", ".webloc"): an http or https address is shown at
//      once; any other address is shown only after the person agreed; a server of a file-sharing
//      scheme (smb, sftp, ftp, dav, davs, nfs) is mounted only after the person agreed, never with a
//      user or password taken from the file;
//   6. stationery opens a fresh copy (ZKStationeryLauncher);
//   7. everything else goes to its application; a program (an executable file, or a launcher
//      ".desktop" file that is not trusted: not executable, or outside the application folders)
//      runs only after the person confirmed it.
// The routes are carried out in that order after the walk. Items that cannot be opened (no
// permission, a link whose original is gone) are not opened: their alerts are shown one after the
// other 0.15 s after the walk. Links whose target lies on a network volume are resolved on a
// worker first (a newer batch replaces an older one), then opened; a folder found that way is
// shown in the browser.
//
// What the launcher does in the end (launching, showing addresses, mounting, expanding) goes
// through its back end (ZKLaunchBackEnd), which tests replace with a recording one. Main thread.

#include "ZKRevealer.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

// User defaults read here (registered with these defaults by the application).
inline const QString kDecompressWithOmbrix = QStringLiteral("kDecompressWithOmbrix");                             // YES
inline const QString kOpenTextEditDocumentsInTextEditor = QStringLiteral("kOpenTextEditDocumentsInTextEditor");   // YES
inline const QString kOpenWordDocumentsInTextEditor = QStringLiteral("kOpenWordDocumentsInTextEditor");           // NO
inline const QString kOpenImageFilesInImageViewer = QStringLiteral("kOpenImageFilesInImageViewer");               // NO

// The launcher's hands. Every call is made on the main thread and must return at once.
class ZKLaunchBackEnd {
public:
    virtual ~ZKLaunchBackEnd() = default;
    // Opens the documents with the application (a desktop-file ID), or each with its default
    // handler when none is given.
    virtual void launchDescs(const ZKFileDescList &descs, const QString &application, quint32 launchFlags) = 0;
    // Runs a program: an executable file, or the application of a ".desktop" launcher.
    virtual void runProgram(const ZKFileDescPtr &program) = 0;
    // The application of a ".desktop" launcher, as root (pkexec, the entry's own argv).
    virtual void runProgramAsRoot(const ZKFileDescPtr &program) = 0;
    virtual void showURL(const QUrl &url) = 0;
    virtual void mountVolume(const QUrl &url) = 0;
    // Expands the archives in the active browser (nothing without one).
    virtual void expandArchives(const ZKFileDescList &archives) = 0;
    // Runs the saved searches: the first in the current browser of `window` (else the active
    // browser), the others, and the first when there is no browser, each in a new window. A file
    // that is no saved search is told and skipped.
    virtual void runSavedSearches(const ZKFileDescList &searches, QWidget *window, const ZKRevealParametersPtr &params) = 0;
    // The address a location file holds; invalid when the item is no location file.
    virtual QUrl locationURL(const ZKFileDescPtr &desc) = 0;
    // The default handler of the item: its desktop-file ID (empty: none) and its categories.
    virtual QString defaultApplication(const ZKFileDescPtr &desc, QStringList *categories) = 0;
    // The handler of a MIME type (empty: none).
    virtual QString defaultApplicationForType(const QString &mimeType) = 0;
    // Whether a ".desktop" file lies in one of the application folders.
    virtual bool isInApplicationFolders(const ZKFileDescPtr &desc) = 0;
    // Opens the documents in the built-in text editor (each in a window of its own).
    virtual void openInTextEditor(const ZKFileDescList &descs);
};

class ZKFileLauncher : public QObject {
    Q_OBJECT
public:
    static constexpr int kAlertDelayMsec = 150;
    static constexpr quint32 kLaunchDefaults = 1;
    // The file-sharing schemes a location file may name a server with.
    static const QStringList &mountableSchemes();

    static ZKFileLauncher &sharedInstance();

    // The back end (not owned; set by the application); without one nothing is opened, only logged.
    void setBackEnd(ZKLaunchBackEnd *backEnd);
    ZKLaunchBackEnd *backEnd() const;
    // The hex viewer (a plug-in); none: "View Hex" is offered disabled.
    void setHexViewer(std::function<void(const ZKFileDescList &)> viewer) { m_hexViewer = std::move(viewer); }
    // A viewer set here, else the hex-view plug-in while it is loaded.
    bool hasHexViewer() const;

    void launch(const ZKFileDescPtr &desc, QWidget *window) { launchItems({desc}, QString(), window); }
    void launch(const ZKFileDescPtr &desc, const QString &application, QWidget *window)
    {
        launchItems({desc}, application, window);
    }
    void launchItems(const ZKFileDescList &descs, QWidget *window) { launchItems(descs, QString(), window); }
    void launchItems(const ZKFileDescList &descs, const QString &application, QWidget *window)
    {
        launchItems(descs, nullptr, application, window, kLaunchDefaults);
    }
    // With an application every item goes to it unexamined.
    void launchItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, const QString &application,
                     QWidget *window, quint32 launchFlags);

    // Whether root launching is offered for the item: launchers (".desktop" files) only, and not
    // where a program run as root cannot reach the display (Wayland).
    static bool canLaunchSudo(const ZKFileDescPtr &desc);
    // Runs the application of a launcher as root, after the system's authorisation prompt.
    void launchSudo(const ZKFileDescPtr &desc);
    // The question for a document no application opens ("View Text", "View Hex").
    void askHexEditor(const ZKFileDescPtr &desc, QWidget *window);

    // The tests of the walk.
    bool shouldExpandFile(const ZKFileDescPtr &desc) const;
    bool shouldRunSearchQuery(const ZKFileDescPtr &desc) const { return isSavedSearch(desc); }
    bool shouldOpenFileInTextEditor(const ZKFileDescPtr &desc) const;
    bool shouldOpenFileInImageViewer(const ZKFileDescPtr &desc) const;
    static bool isSavedSearch(const ZKFileDescPtr &desc);
    // A symbolic link whose target lies on a network volume (reads the link, not its target).
    static bool isServerAlias(const ZKFileDescPtr &desc);
    // Whether a path lies on a network volume: the mount table's answer unless a test gives its own
    // (an empty function restores it).
    static void setNetworkPathTest(std::function<bool(const QByteArray &nativePath)> test);
    // A program: an executable file that is no folder, or a ".desktop" launcher.
    static bool isProgram(const ZKFileDescPtr &desc);
    // Splits the list into items that are not server aliases (the result) and server aliases.
    static ZKFileDescList itemsRemovingServerAliases(const ZKFileDescList &descs, ZKFileDescList *serverAliases);
    // Points the symbolic link at a new original (replaced atomically).
    static bool setAliasTarget(const ZKFileDescPtr &alias, const ZKFileDescPtr &target);

    // Whether a server-alias batch is being resolved.
    bool isResolvingServerAliases() const { return m_job != nullptr; }

private:
    ZKFileLauncher();
    struct Routes;
    struct Job;
    void walk(const ZKFileDescList &descs, const QString &application, QWidget *window, quint32 launchFlags,
              bool revealFolders, bool resolveServerAliases);
    void examine(const ZKFileDescPtr &desc, Routes &routes);
    void carryOut(Routes &routes, const QString &application, QWidget *window, quint32 launchFlags, bool revealFolders);
    void openLocation(const ZKFileDescPtr &desc, QWidget *window);
    void confirmAndRun(const ZKFileDescPtr &program, QWidget *window);
    void jobFinished(const std::shared_ptr<Job> &job);
    void showAlerts(QList<std::function<void(std::function<void()>)>> alerts);
    void fixAlias(const ZKFileDescPtr &alias);

    ZKLaunchBackEnd *m_backEnd = nullptr;
    std::unique_ptr<ZKLaunchBackEnd> m_loggingBackEnd;
    std::shared_ptr<Job> m_job;
    ZKRevealParametersPtr m_params;
    std::function<void(const ZKFileDescList &)> m_hexViewer;
};
