#pragma once
// The subfolders of folders, listed on a worker and kept for the life of one go-to-folder panel:
// a folder listed once is answered from the cache at once afterwards. At most one listing is
// current; a listing superseded by a newer request may finish, but its report is dropped and its
// list is not cached.
//
// ZKGotoFolder is one row: the subfolder, its name, its name folded once (letter case and
// diacritics) for matching, its natural-order key, and the key of its icon (rows of network
// folders share one).

#include "ZKFileDesc.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

struct ZKGotoFolder {
    ZKFileDescPtr directory;
    QString name;
    QString path;
    QString foldedName;     // case-folded, without diacritics
    QByteArray sortKey;     // ZKNaturalSort key of the name
    QString iconKey;        // ZKImageStore::iconKey, or the shared small-folder key
    bool isPackage = false;
    int nameRank = -1;      // the row's place in name order within its listing (-1: not ranked)

    // Makes a row (on any thread).
    static std::shared_ptr<ZKGotoFolder> folder(const ZKFileDescPtr &desc);
    // Packages after plain folders, then the names in natural order.
    int compareByName(const ZKGotoFolder &other) const;
    // The folding used for matching: decomposed, combining marks removed, case-folded.
    static QString fold(const QString &text);
    // Gives each row its place in name order (compareByName), on the listing's thread, so that the
    // panel never sorts while the person types.
    static void rankByName(QList<std::shared_ptr<ZKGotoFolder>> &rows);
};
using ZKGotoFolderPtr = std::shared_ptr<const ZKGotoFolder>;
using ZKGotoFolderList = QList<ZKGotoFolderPtr>;

// The icon key shared by every row of a network folder.
inline const QString kZKGotoFolderSharedIconKey = QStringLiteral("mini-folder");

class ZKFolderListCache : public QObject {
    Q_OBJECT
public:
    // Told a folder's list (on the main thread).
    using Delegate = std::function<void(const ZKGotoFolderList &list, const ZKFileDescPtr &directory)>;

    explicit ZKFolderListCache(Delegate delegate, QObject *parent = nullptr);
    ~ZKFolderListCache() override;

    // Asks for a folder's list: at once from the cache, else later from a worker. A folder that is
    // not valid is not listed. A folder of more than kFirstRows subfolders is told twice: its
    // first rows as soon as they are read (in name order among themselves), then the whole list,
    // which alone is cached.
    void requestList(const ZKFileDescPtr &directory);
    static constexpr qsizetype kFirstRows = 256;
    void clearDelegate() { m_delegate = nullptr; }
    bool isCached(const ZKFileDescPtr &directory) const;
    // How many listings were started (tests).
    int listingsStarted() const { return m_started; }

    // Lists a folder's subfolders now (on the calling thread): folders, and links to folders
    // (a loop or a dangling link is left out); the computer lists the volumes. Null flag: never
    // stops. Empty for anything that is not a listable folder.
    // `firstRows`, when given, is told the first kFirstRows rows (copies, ranked among themselves)
    // while the listing goes on, when there are more.
    static ZKGotoFolderList listSubfolders(const ZKFileDescPtr &directory, const std::atomic<bool> *stopped = nullptr,
                                           const std::function<void(const ZKGotoFolderList &)> &firstRows = {});

private:
    struct Job;
    void jobFinished(const std::shared_ptr<Job> &job);
    void firstRowsArrived(const std::shared_ptr<Job> &job, const ZKGotoFolderList &rows);

    Delegate m_delegate;
    std::shared_ptr<Job> m_job;
    QHash<QString, ZKGotoFolderList> m_cache;
    int m_started = 0;
};
