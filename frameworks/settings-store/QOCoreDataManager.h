#pragma once
// The one owner of the settings store: the SQLite file "settings10" in
// $XDG_DATA_HOME/Ombrix/Settings, the main context in which every record lives, the debounced
// save and the watch on the tag list that the tag groups follow.
//
// - Other code reaches the store through the record classes (QOSettings and its subclasses,
//   QOTagsGroup); the operations here take the record class by its name.
// - Every operation but objectsWithClass runs on the main thread.
// - Saving: every change re-arms a timer; kSaveDelay after the last change the main context hands
//   its changes to the store's writer, which writes them off the main thread in one transaction.
//   A failed write is logged and retried with the next save. At quit the changes are written at
//   once and the quit waits for the write (at most kTerminationWriteWait).
// - When the store cannot start (the folder is a file, cannot be made, the file is corrupt, locked,
//   of another kind, or the disk is full) the error is logged and shown in an alert, the file is
//   left as it was, sharedManager() answers nullptr and every record operation does nothing.

#include "QOError.h"
#include "QOFileEventer.h"
#include "QOManagedObjectContext.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QOManagedObject;
class QOSettings;
class QOSQLiteStore;

inline const QString kQOCoreDataErrorDomain = QStringLiteral("QOCoreDataErrorDomain");
constexpr int kQOCoreDataErrorCode = 9999;
inline const QString kQOSelectedSettingsSuffix = QStringLiteral("_QOSelectedSettings");

class QOCoreDataManager : public QObject, public QOFileEventerDelegate {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMsec = 650;                  // the save follows the last change of a burst by this much
    static constexpr int kTerminationWriteWaitMsec = 3000;      // the longest a quit waits for the last write
    static inline const QString kStoreFileName = QStringLiteral("settings10");

    struct Configuration {
        QString folderPath;         // the "Settings" folder
        QString tagListPath;        // the tag list file the tag groups follow; empty: none
        int saveDelayMsec = kSaveDelayMsec;
        int terminationWriteWaitMsec = kTerminationWriteWaitMsec;
        // $XDG_DATA_HOME/Ombrix/Settings and the tag list in $XDG_CONFIG_HOME/Ombrix.
        static Configuration standard();
    };

    // The shared manager, made on first use from any thread; nullptr for the rest of the process
    // when the store failed to start.
    static QOCoreDataManager *sharedManager();
    // Puts a manager in place of the shared one (a test's own store, or none); the previous
    // manager is saved and destroyed.
    static void setSharedManager(std::unique_ptr<QOCoreDataManager> manager);

    // Starts a store; on failure logs the error, shows the alert and answers nullptr.
    static std::unique_ptr<QOCoreDataManager> create(const Configuration &configuration, QOError *error = nullptr);

    // How a start-up failure reaches the user. The default shows a modal alert when the
    // application has a real display; tests install a recorder.
    // Errors reach it as errorForPresentation() gives them.
    using AlertPresenter = std::function<void(const QOError &)>;
    static void setAlertPresenter(AlertPresenter presenter);
    static void presentAlert(const QOError &error);
    // The error as the user is shown it: several validation errors at once get a text that counts
    // them and lists the first ten; any other error is shown as it is.
    static QOError errorForPresentation(const QOError &error);
    static constexpr int kMaxValidationErrorsShown = 10;

    ~QOCoreDataManager() override;

    QOManagedObjectContext *mainManagedContext() const { return m_main.get(); }
    QOSQLiteStore *store() const { return m_store.get(); }
    const Configuration &configuration() const { return m_config; }
    QString storePath() const;

    const QOEntityDescription *descriptionWithClass(const QString &className) const;
    // Every record of that entity and its sub-entities. May be called from any thread: the fetch
    // runs on the main thread while the caller waits.
    std::vector<std::shared_ptr<QOManagedObject>> objectsWithClass(const QString &className);
    std::shared_ptr<QOManagedObject> createObjectWithClass(const QString &className);
    // The one record with that identifier; nullptr when there is none or more than one (logged).
    std::shared_ptr<QOManagedObject> objectWithClass(const QString &className, const QString &identifier);
    std::shared_ptr<QOManagedObject> shallowObjectWithClass(const QString &className);
    // An empty class name means every settings record ("QOSettings").
    void deleteObjectsWithClass(const QString &className, const QString &identifier);
    void deleteObjectsWithClassIdentifiers(const QString &className, const QStringList &identifiers);
    void deleteObject(QOManagedObject *object);
    // The preset names of the record's kind; the one equal to the record gets kQOSelectedSettingsSuffix.
    std::optional<QStringList> customIdentifiersWithObject(const QOSettings &object);

    // The final save at quit: writes every change now and waits for the write (bounded).
    // Answers false when a write failed or did not finish in time.
    bool save();
    // Hands the main context's changes to the writer now (what the save timer does).
    void saveMainContext();
    bool isSavePending() const { return m_saveTimer.isActive(); }
    quint64 storeWriteCount() const;

    void fileSystemEventHappenedAtPaths(const QStringList &paths) override;

Q_SIGNALS:
    // After the main context handed changes to the writer (main thread).
    void mainManagedContextDidSave();
    // After each write of the store file, with its outcome (main thread).
    void storeDidWrite(bool ok);

private:
    QOCoreDataManager(const Configuration &configuration, std::unique_ptr<QOSQLiteStore> store);
    void mainManagedContextDidChange();
    // Reports, on a later turn, the values that failed their checks when records were read.
    void scheduleValidationReport();
    bool m_validationReportScheduled = false;
    static QOError startupError(const QString &reason, const std::optional<QOError> &underlying);

    Configuration m_config;
    std::unique_ptr<QOSQLiteStore> m_store;
    std::unique_ptr<QOManagedObjectContext> m_main;
    QTimer m_saveTimer;
    std::unique_ptr<QOFileEventer> m_tagsFileEventer;
};
