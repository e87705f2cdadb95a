#pragma once
// The token of one user-level file action (trashing, copying, creating, renaming, compressing…).
// Whoever starts the action makes a token with a factory, hands it with the work to the
// file-operation managers, and later recognises it in "kActionTokenNotificationName" or
// "kActionTokenFailedNotificationName" (user info "kActionTokenKey": the token), then reads the
// result dictionaries the runs appended. Tokens are shared (ZKActionTokenPtr) and used on the
// main thread.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

inline const QString kActionTokenNotificationName = QStringLiteral("kActionTokenNotificationName");
inline const QString kActionTokenFailedNotificationName = QStringLiteral("kActionTokenFailedNotificationName");
inline const QString kActionTokenKey = QStringLiteral("kActionTokenKey");

class ZKActionToken;
using ZKActionTokenPtr = std::shared_ptr<ZKActionToken>;

class ZKActionToken {
public:
    enum Type : qint32 {
        MoveToTrash = 0, EmptyTrash = 1, Duplicate = 2, Paste = 3, Kopy = 4, Move = 5, Delete = 6,
        CreateNewFile = 7, CreateNewFolder = 8, CreateNewFolderWithSelection = 9, Rename = 10,
        MakeAlias = 11, MakeSymbolicLink = 12, CloseTab = 13, Compress = 14, Expand = 15,
    };

    // A new token: a new process-unique group, no result dictionaries yet.
    static ZKActionTokenPtr token(qint32 type, const QString &undoName, qint32 sound);

    static ZKActionTokenPtr moveToTrash();
    static ZKActionTokenPtr emptyTrash();
    static ZKActionTokenPtr duplicate();
    static ZKActionTokenPtr paste(bool cut);
    static ZKActionTokenPtr kopy();
    static ZKActionTokenPtr move();
    static ZKActionTokenPtr delete_();   // "delete" is a reserved word in C++
    static ZKActionTokenPtr createNewFile();
    static ZKActionTokenPtr createNewFolder();
    static ZKActionTokenPtr createNewFolderWithSelection(qint64 itemCount);
    static ZKActionTokenPtr rename();
    static ZKActionTokenPtr changeExtension();
    static ZKActionTokenPtr makeAlias();
    static ZKActionTokenPtr makeSymbolicLink();
    static ZKActionTokenPtr closeTab();
    static ZKActionTokenPtr compress();
    static ZKActionTokenPtr compressAndEmail();
    static ZKActionTokenPtr expand();

    qint32 type() const { return m_type; }
    void setType(qint32 t) { m_type = t; }
    quint64 groupID() const { return m_groupID; }
    void setGroupID(quint64 g) { m_groupID = g; }     // puts the token into another token's group
    const QString &undoName() const { return m_undoName; }
    void setUndoName(const QString &n) { m_undoName = n; }
    qint32 sound() const { return m_sound; }
    void setSound(qint32 s) { m_sound = s; }          // 0 silences the token
    // Absent until the first append (even of nothing).
    const std::optional<QList<QVariantMap>> &resultDictionaries() const { return m_results; }
    bool ignoreNextAppendResults() const { return m_ignoreNext; }
    void setIgnoreNextAppendResults(bool b) { m_ignoreNext = b; }

    // Appends a run's result (none: only makes the list exist). Dropped once after relaunchingAsRoot().
    void appendResultDictionary(const std::optional<QVariantMap> &dictionary);
    // The run that asked to be run again as root does not count.
    void relaunchingAsRoot() { m_ignoreNext = true; }

    // Whether the action did its work: at least one result, none with an error, a user stop, a
    // refused authorisation or a list of failed items, and at least one that did some work (or is
    // not a final file-operation report).
    bool completedSuccessfully() const;

    // "ZKActionToken "undo name" (results…)" for logs.
    QString description() const;

private:
    ZKActionToken(qint32 type, QString undoName, qint32 sound);
    qint32 m_type;
    quint64 m_groupID;
    QString m_undoName;
    qint32 m_sound;
    std::optional<QList<QVariantMap>> m_results;
    bool m_ignoreNext = false;
};

Q_DECLARE_METATYPE(ZKActionTokenPtr)

// The token a notification carries under "kActionTokenKey", or null.
ZKActionTokenPtr ZKActionTokenFromUserInfo(const QVariantMap &userInfo);
