#pragma once
// The scripting interface "org.ombrix.Ombrix.Scripting1" at /org/ombrix/Ombrix, beside
// org.freedesktop.Application on the same name, and one object per browser window at
// /org/ombrix/Ombrix/window/<windowIdentifier> with "org.ombrix.Ombrix.Window1".
//
// Items get no object each: methods take a path and answer paths. A path may be a POSIX path
// (it begins with "/"), a "file://" URL (percent-decoded to raw bytes), or the colon form
// "Volume:folder:file" whose first component is a mounted volume's label (the root volume's
// name means "/"; a leading ":" is dropped); "computer" is the level above the volumes. Paths are
// absolute after conversion, under 4096 bytes and without NUL. Answers give paths as strings, or
// a "file://" URL for a path that is not UTF-8.
//
// Commands whose direct parameter may be a string or a list take a variant. Bad input is answered
// with an error ("org.ombrix.Ombrix.Error.InvalidArgument", "…NotFound", "…NotAvailable",
// "…NotSupported"), except where a value is the answer (Exists → false, the toolbar commands → -1).
// File operations go through the operation managers and report through them. Listings and disk
// questions run on a worker and answer late. Every method first checks that the caller runs as our
// uid (OmbrixBusAccess), and so does every property read: the Properties interface of these
// objects is served by OmbrixBusProperties, which knows the caller. Properties are read-only;
// whatever changes something is a method (SetSelection, SetCurrentView, SetTarget). Main thread.

#include "ZKFileDesc.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "ZKWindow.h"

inline const QString kScriptingInterface = QStringLiteral("org.ombrix.Ombrix.Scripting1");
inline const QString kScriptingWindowInterface = QStringLiteral("org.ombrix.Ombrix.Window1");
inline const QString kScriptingWindowPathPrefix = QStringLiteral("/org/ombrix/Ombrix/window/");
inline const QString kScriptingErrorInvalidArgument = QStringLiteral("org.ombrix.Ombrix.Error.InvalidArgument");
inline const QString kScriptingErrorNotFound = QStringLiteral("org.ombrix.Ombrix.Error.NotFound");
inline const QString kScriptingErrorNotAvailable = QStringLiteral("org.ombrix.Ombrix.Error.NotAvailable");
inline const QString kScriptingErrorNotSupported = QStringLiteral("org.ombrix.Ombrix.Error.NotSupported");

namespace OmbrixScriptPaths {
// The descriptor a script's path names (no link followed), or null with the reason in *why.
ZKFileDescPtr descForPath(const QString &path, QString *why = nullptr);
// The colon form made into a POSIX path ("computer" gives ""); a POSIX path is returned unchanged.
QString posixPathForColonPath(const QString &path);
// The colon form of an item: its volume's label, then the components below the mount point.
QString colonPathForDesc(const ZKFileDescPtr &desc);
// How an answer names an item: its path, a "file://" URL when the path is not UTF-8, "computer"
// for the computer level.
QString answerForDesc(const ZKFileDescPtr &desc);
// The four container elements.
enum class Elements { Items, Containers, Folders, Files };
bool elementsForName(const QString &name, Elements *out);
// The members of a folder's element, in the folder's own order. Reads the disk: workers.
QStringList listElements(const QByteArray &folder, Elements kind, int *error);
// The member at an index (reads entries only up to it), "" when out of range.
QString elementAt(const QByteArray &folder, Elements kind, qint64 index, int *error);
// The member with a name (one stat), "" when none.
QString elementNamed(const QByteArray &folder, Elements kind, const QString &name, int *error);
// The item properties of a path (disk properties for a volume). Reads the disk: workers.
QVariantMap itemProperties(const ZKFileDescPtr &desc);
// "read write", "write only", "read only", "none" for the class (6 owner, 3 group, 0 other).
QString permissionText(quint32 mode, int shift);
// The mode with a class's read and write bits set from the text; false for another text.
bool applyPermissionText(quint32 *mode, int shift, const QString &text);
} // namespace OmbrixScriptPaths

class OmbrixScripting : public QObject {
    Q_OBJECT
public:
    explicit OmbrixScripting(QObject *parent = nullptr);
    ~OmbrixScripting() override;
    // Adds the interface to `applicationObject`, the object already served at /org/ombrix/Ombrix,
    // and serves the window objects. False without a bus.
    bool install(QDBusConnection bus, QObject *applicationObject);
    // Registers an object for each browser window and drops those of closed ones; answers their
    // paths front to back.
    QList<QDBusObjectPath> syncWindows();

    QDBusConnection bus() const { return m_bus; }

private:
    QDBusConnection m_bus;
    QHash<qint64, QObject *> m_windows;
};

class OmbrixScriptingAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ombrix.Ombrix.Scripting1")
    Q_PROPERTY(QStringList Selection READ selection)
    Q_PROPERTY(QString StartupDisk READ startupDisk)
    Q_PROPERTY(QString Trash READ trash)
    Q_PROPERTY(QString Desktop READ desktop)
    Q_PROPERTY(QString Home READ home)
    Q_PROPERTY(QList<QDBusObjectPath> BrowserWindows READ browserWindows)
    Q_PROPERTY(QList<QDBusObjectPath> InfoWindows READ infoWindows)
    Q_PROPERTY(QStringList Disks READ disks)
public:
    OmbrixScriptingAdaptor(OmbrixScripting *scripting, QObject *applicationObject);

    QStringList selection();
    QString startupDisk();
    QString trash();
    QString desktop();
    QString home();
    QList<QDBusObjectPath> browserWindows();
    QList<QDBusObjectPath> infoWindows();
    QStringList disks();

public Q_SLOTS:
    void SetSelection(const QStringList &paths, const QDBusMessage &message);
    void Reveal(const QDBusVariant &path, const QDBusMessage &message);
    void Select(const QDBusVariant &paths, const QDBusMessage &message);
    bool Exists(const QDBusVariant &path, const QDBusMessage &message);
    void Delete(const QDBusVariant &path, const QDBusMessage &message);
    void Eject(const QDBusVariant &path, const QDBusMessage &message);
    void Open(const QDBusVariant &paths, const QString &using_, const QDBusMessage &message);
    void Info(const QDBusVariant &path, const QDBusMessage &message);
    void Move(const QDBusVariant &paths, const QString &to, bool replacing, const QDBusMessage &message);
    void Copy(const QDBusVariant &paths, const QString &to, bool replacing, const QDBusMessage &message);
    void EmptyTrash(const QDBusMessage &message);
    int AddCustomToolbarItem(const QDBusVariant &path, int position, const QDBusMessage &message);
    int RemoveCustomToolbarItem(const QString &label, const QDBusMessage &message);
    QVariantMap ItemProperties(const QString &path, const QDBusMessage &message);
    void SetItemProperty(const QString &path, const QString &key, const QDBusVariant &value, const QDBusMessage &message);
    QStringList Elements(const QString &path, const QString &element, const QDBusMessage &message);
    QString ElementAt(const QString &path, const QString &element, qlonglong index, const QDBusMessage &message);
    QString ElementNamed(const QString &path, const QString &element, const QString &name, const QDBusMessage &message);
    QString DiskNamed(const QString &name, const QDBusMessage &message);
    void ShowInfoWindow(const QString &path, const QDBusMessage &message);

private:
    bool allowed(const QDBusMessage &message);
    ZKFileDescPtr itemOrError(const QVariant &value, const QDBusMessage &message);
    void fail(const QDBusMessage &message, const QString &name, const QString &text);
    // The container and element kind a path and element name ask for; false after the refusal was
    // answered (a caller who is not ours, or arguments that name no container).
    bool elementArguments(const QString &path, const QString &element, const QDBusMessage &message, ZKFileDescPtr *desc,
                          OmbrixScriptPaths::Elements *kind);
    void moveOrCopy(const QDBusVariant &paths, const QString &to, bool copy, const QDBusMessage &message);
    OmbrixScripting *m_scripting;
};

// One browser window's object.
class OmbrixScriptingWindow : public QObject {
    Q_OBJECT
public:
    OmbrixScriptingWindow(OmbrixScripting *scripting, ZKWindow *window);
    ZKWindow *window() const { return m_window; }
    OmbrixScripting *scripting() const { return m_scripting; }

private:
    OmbrixScripting *m_scripting;
    QPointer<ZKWindow> m_window;
};

class OmbrixScriptingWindowAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ombrix.Ombrix.Window1")
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(int Index READ index)
    Q_PROPERTY(QList<int> Bounds READ bounds)
    Q_PROPERTY(QString CurrentView READ currentView)
    Q_PROPERTY(QString Target READ target)
    Q_PROPERTY(QStringList ActiveTargets READ activeTargets)
    Q_PROPERTY(QStringList LeftTargets READ leftTargets)
    Q_PROPERTY(QStringList RightTargets READ rightTargets)
public:
    explicit OmbrixScriptingWindowAdaptor(OmbrixScriptingWindow *window);

    QString name();
    int index();
    QList<int> bounds();
    QString currentView();
    QString target();
    QStringList activeTargets();
    QStringList leftTargets();
    QStringList rightTargets();

public Q_SLOTS:
    void Open(const QDBusMessage &message);
    void Close(const QDBusMessage &message);
    // The writable properties are set through methods, which check the caller.
    void SetCurrentView(const QString &view, const QDBusMessage &message);
    void SetTarget(const QString &path, const QDBusMessage &message);

private:
    bool allowed(const QDBusMessage &message);
    OmbrixScriptingWindow *m_window;
};
