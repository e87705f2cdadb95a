#pragma once
// A dictionary that saves itself to one file half a second after a change, so a burst of changes
// (ten icon moves) is written once, and that writes what is pending when the application quits.
//
// The file is a keyed archive in the binary property-list form: "version", "folder" (the key of
// the folder the file belongs to) and "dict" (the contents). A file that names another folder
// belongs to someone else: the dictionary starts empty and the next save replaces it. A file that
// cannot be read as such an archive, or one larger than kMaxFileSize, is set aside as
// "<name>.corrupt-<date>" and the dictionary starts empty. A file of another version is loaded
// and kept; the next save writes this version. Without a path the dictionary lives in memory for
// this run. Writes are atomic (temporary file, flush, rename); a failed one is logged and the next
// change writes the whole file again. Main thread only.

#include <QObject>
#include <QTimer>
#include <QVariantMap>

class ZKPersistentDictionary : public QObject {
    Q_OBJECT
public:
    static constexpr int kSaveDelayMs = 500;
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

    ZKPersistentDictionary(const QString &path, const QString &version, const QString &folderKey, QObject *parent = nullptr);
    ~ZKPersistentDictionary() override;

    const QString &filePath() const { return m_filePath; }
    QVariant objectForKey(const QString &key) const { return m_dict.value(key); }
    // Ignored for an empty key or an invalid value; schedules a save.
    void setObjectForKey(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);
    QVariantMap &mutableDict() { return m_dict; }
    const QVariantMap &dict() const { return m_dict; }
    // Schedules one save kSaveDelayMs from the first change of a burst.
    void markDirty();
    bool hasPendingSave() const { return m_timer.isActive(); }
    // Writes a pending save now (at quit, and when a test wants the file).
    void flush();
    // How many times the file was written.
    int saveCount() const { return m_saves; }

private:
    void load(const QString &folderKey);
    void save();

    QString m_filePath;
    QString m_version;
    QString m_folderKey;
    QVariantMap m_dict;
    QTimer m_timer;
    int m_saves = 0;
};
