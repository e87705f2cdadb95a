#pragma once
// The windows manager, as far as a new browser window needs it so far: the options and the
// identifier a new window document takes (documentOptions), and whether the windows being made
// are restored ones (restoringBrowsers).
//
// documentOptions answers, first rule that applies:
//   1. the first waiting entry (taken from the front of the list);
//   2. a copy of the default options model that follows the default, with a new UUID string.
// Stored windows, browser sets and taking over the settings record of the last key window come
// with the windows' save and restore. Main thread only.

#include "ZKBrowserOptionsModel.h"
#include "ZKSingleton.h"

#include <QList>

// One window's entry: its options and the identifier of its settings record.
struct ZKDocumentOptionsEntry {
    ZKBrowserOptionsModelPtr browserOptions;   // "QOBrowserOptions"
    QString identifier;                        // "QOWindowIdentifier"
};

class ZKFileBrowsersManager : public ZKSingleton<ZKFileBrowsersManager> {
public:
    ZKDocumentOptionsEntry documentOptions();
    // Entries waiting for a window; each new document takes the front one.
    void appendDocumentOptions(const ZKDocumentOptionsEntry &entry) { m_allDocumentsOptions.append(entry); }
    qsizetype waitingDocumentOptionsCount() const { return m_allDocumentsOptions.size(); }
    bool restoringBrowsers() const { return m_restoringBrowsers; }
    void setRestoringBrowsers(bool restoring) { m_restoringBrowsers = restoring; }

    // Windows save and restore
    // Writes the open browser windows' options at quit.
    void saveFileBrowsers();
    // Opens the stored browser windows at launch; true when a window was restored.
    bool restoreFileBrowsers();

private:
    friend ZKSingleton;
    ZKFileBrowsersManager() = default;
    QList<ZKDocumentOptionsEntry> m_allDocumentsOptions;
    bool m_restoringBrowsers = false;
};
