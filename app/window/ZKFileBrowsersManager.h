#pragma once
// The windows manager: it remembers the browser windows across launches, decides the options and
// the settings-record identifier of every new browser window, and follows which browser window
// was key last.
//
// Stored windows: the user default "QODocumentOptions" holds property-list data, an array of
// entries {"QOBrowserOptions": the options model's keyed archive, "QOWindowIdentifier": the
// 36-character UUID of the window's QOWindowSettings record}: one entry per open browser window
// document (the reverse of ZKRevealer::browserDocuments(), so the front window comes last), then
// always one more element, the current-window slot: the entry of the window that was key last, or
// an empty dictionary when there is none. It is written only by saveFileBrowsers (at quit) and read
// by restoreFileBrowsers (at launch). A value that cannot be read is moved to
// "QODocumentOptions-unreadable" and nothing is restored. The older "kZKBrowserOptionsModelKey"
// (data: an array of options-model archives) is read once when there is no newer value, then removed.
//
// documentOptions answers, first rule that applies:
//   1. without a pending one-shot request of the next-request manager: the first waiting entry;
//   2. without a pending request, nothing waiting and a default browser set: a copy of the set's
//      options with windowSettingsIdentifier() ("Default:ZKBrowserOptionsModel" is removed);
//   3. with a current-window entry: a copy of the default options model that follows the default,
//      with windowSettingsIdentifier();
//   4. a copy of the default options model that follows the default, with a new UUID.
//
// windowSettingsIdentifier: the current entry's identifier is taken over when no browser window is
// shown, that window was not minimised last, and no open window document (shown, minimised or
// hidden) has it; otherwise a new record is made with a copy of the current entry's four shelves
// (marked cloned, so its panes work on copies of the module records). The current entry's record is
// deleted when another window becomes key as the only one shown, a window was minimised since, and
// no open window document has that identifier. Main thread only.

#include "ZKBrowserOptionsModel.h"
#include "ZKSingleton.h"

#include <QList>
#include <QObject>
#include <optional>

class ZKFileBrowserDocument;

inline const QString kQODocumentOptionsKey = QStringLiteral("QODocumentOptions");
inline const QString kQODocumentOptionsUnreadableKey = QStringLiteral("QODocumentOptions-unreadable");
inline const QString kZKBrowserOptionsModelLegacyKey = QStringLiteral("kZKBrowserOptionsModelKey");
inline const QString kQOBrowserOptionsEntryKey = QStringLiteral("QOBrowserOptions");
inline const QString kQOWindowIdentifierEntryKey = QStringLiteral("QOWindowIdentifier");

// One window's entry: its options and the identifier of its settings record.
struct ZKDocumentOptionsEntry {
    ZKBrowserOptionsModelPtr browserOptions;   // "QOBrowserOptions"
    QString identifier;                        // "QOWindowIdentifier"
};

class ZKFileBrowsersManager : public ZKSingleton<ZKFileBrowsersManager> {
public:
    // At quit, before the windows close: stores every open window and the current-window slot.
    void saveFileBrowsers();
    // At launch: opens the stored windows in stored order; true when at least one was opened. The
    // first opens at once; the others wait until it has listed its folder (at most
    // kRestoreHoldMsec), then open one per turn of the event loop, so that the first window shows
    // its folder without waiting for the others to be built.
    bool restoreFileBrowsers();
    static constexpr int kRestoreHoldMsec = 300;
    // Stored windows still waiting for their turn.
    qsizetype windowsWaitingToRestore() const { return m_restoreQueue.size(); }

    // The options of a new window. One opened for a particular folder (`forRequest`) takes the
    // default options and leaves the stored entries and the default set to the windows after it.
    ZKDocumentOptionsEntry documentOptions(bool forRequest = false);
    // The window's entry, after the window, its container and its panes wrote their state into
    // its options model (the model's own change notifications are off meanwhile).
    ZKDocumentOptionsEntry optionsForDocument(ZKFileBrowserDocument *document);
    // Opens a shown window with its own copy of `model` (nothing for null).
    ZKFileBrowserDocument *makeDocumentWithModel(const ZKBrowserOptionsModelPtr &model);
    // The record identifier for a new window (empty: the window makes its own).
    QString windowSettingsIdentifier();

    // Following the key window and minimising. Called from the application's focus changes and
    // the windows' state changes; public so that the rules can be driven directly.
    void windowDidBecomeKey(ZKFileBrowserDocument *document);
    void windowWillMiniaturize(ZKFileBrowserDocument *document);

    // Entries waiting for a window; each new document takes the front one.
    void appendDocumentOptions(const ZKDocumentOptionsEntry &entry) { m_allDocumentsOptions.append(entry); }
    qsizetype waitingDocumentOptionsCount() const { return m_allDocumentsOptions.size(); }
    // Forgets the waiting entries, stored windows still to be restored among them.
    void clearDocumentOptions()
    {
        m_allDocumentsOptions.clear();
        m_restoreQueue.clear();
        m_restoreFirst = true;
        ++m_restoreGeneration;
    }
    bool restoringBrowsers() const { return m_restoringBrowsers; }
    void setRestoringBrowsers(bool restoring) { m_restoringBrowsers = restoring; }
    const std::optional<ZKDocumentOptionsEntry> &currentDocumentOptions() const { return m_current; }
    void setCurrentDocumentOptions(const std::optional<ZKDocumentOptionsEntry> &entry) { m_current = entry; }
    const std::optional<ZKDocumentOptionsEntry> &previousDocumentOptions() const { return m_previous; }
    void setPreviousDocumentOptions(const std::optional<ZKDocumentOptionsEntry> &entry) { m_previous = entry; }

    // The stored form of entries, and reading it back (nullopt when it is not an array of entries).
    static QByteArray archiveEntries(const QList<ZKDocumentOptionsEntry> &windows, const std::optional<ZKDocumentOptionsEntry> &current);
    struct StoredWindows {
        QList<ZKDocumentOptionsEntry> windows;
        std::optional<ZKDocumentOptionsEntry> current;
    };
    static std::optional<StoredWindows> unarchiveEntries(const QByteArray &data, QString *error = nullptr);
    static QString newIdentifier();
    // Whether an open window document, shown or not, has this identifier.
    static bool openDocumentHasIdentifier(const QString &identifier);

private:
    friend ZKSingleton;
    ZKFileBrowsersManager();
    void followWindows();
    void restoreNextWindow();
    void restoreAfterListing(ZKFileBrowserDocument *document);
    void restoreInNextTurn();
    static ZKBrowserOptionsModelPtr defaultOptionsCopy();

    QList<ZKDocumentOptionsEntry> m_allDocumentsOptions;
    QList<ZKDocumentOptionsEntry> m_restoreQueue;
    bool m_restoreFirst = true;
    quint64 m_restoreGeneration = 0;   // a turn asked for before a clear does nothing
    std::optional<ZKDocumentOptionsEntry> m_current;
    std::optional<ZKDocumentOptionsEntry> m_previous;
    bool m_restoringBrowsers = false;
    QObject *m_follower = nullptr;
};
