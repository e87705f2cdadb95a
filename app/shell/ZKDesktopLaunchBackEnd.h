#pragma once
// The file launcher's hands on a Linux desktop: documents open in the handler the desktop's MIME
// associations name, programs run detached in their own folder, addresses go to the desktop's
// handler, servers are mounted through GIO. Every argument reaches the child as is (no shell).
// Set by the application at start (ZKFileLauncher::setBackEnd). Main thread.

#include "ZKFileLauncher.h"
#include "ZKOpener.h"

class ZKDesktopLaunchBackEnd : public ZKLaunchBackEnd {
public:
    void launchDescs(const ZKFileDescList &descs, const QString &application, quint32 launchFlags) override;
    void runProgram(const ZKFileDescPtr &program) override;
    void runProgramAsRoot(const ZKFileDescPtr &program) override;
    void showURL(const QUrl &url) override;
    void mountVolume(const QUrl &url) override;
    void expandArchives(const ZKFileDescList &archives) override;
    void runSavedSearches(const ZKFileDescList &searches, QWidget *window, const ZKRevealParametersPtr &params) override;
    QUrl locationURL(const ZKFileDescPtr &desc) override;
    QString defaultApplication(const ZKFileDescPtr &desc, QStringList *categories) override;
    QString defaultApplicationForType(const QString &mimeType) override;
    bool isInApplicationFolders(const ZKFileDescPtr &desc) override;
};

// The opened items go to the desktop's recent lists (recently-used.xbel; our own list of
// applications).
class ZKDesktopRecentItemsRecorder : public ZKRecentItemsRecorder {
public:
    void addRecentFolders(const ZKFileDescList &folders) override;
    void addRecentDocuments(const ZKFileDescList &documents) override;
    void addRecentApplications(const ZKFileDescList &applications) override;
};
