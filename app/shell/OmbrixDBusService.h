#pragma once
// One Ombrix per session. The running application owns "org.ombrix.Ombrix" on the session bus and
// serves the freedesktop application interface ("org.freedesktop.Application") at
// /org/ombrix/Ombrix:
//   Activate(a{sv})                   brings the application forward (the reopen rules);
//   Open(as uris, a{sv})              shows the items (file URIs or absolute paths) and mounts the
//                                     other addresses; items that cannot be taken (relative paths,
//                                     4096 bytes or more, NUL bytes, missing items) are named in
//                                     an error reply, the others are still taken;
//   ActivateAction(s, av, a{sv})      runs one of the desktop file's actions.
// The platform data's "activation-token" (or "desktop-startup-id") is handed on to the window
// system, so that the window raised may take the focus.
//
// A start that finds the name taken hands its command line to the running one (forward) and
// ends. Main thread.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

inline const QString kOmbrixBusName = QStringLiteral("org.ombrix.Ombrix");
inline const QString kOmbrixObjectPath = QStringLiteral("/org/ombrix/Ombrix");
inline const QString kFreedesktopApplicationInterface = QStringLiteral("org.freedesktop.Application");
inline const QString kOmbrixDesktopFileName = QStringLiteral("org.ombrix.Ombrix");

// What an open request asks for once its items are checked.
struct OmbrixOpenRequest {
    QStringList paths;      // absolute paths of existing items
    QStringList urls;       // addresses to mount
    QStringList refused;    // one "ITEM: reason" line per item not taken
    bool onlyMissing = true;   // every refused item was a missing one
};

// Checks the items of an Open call. `exists` tells whether a path names an item (links not
// followed); the standard test is lstat.
OmbrixOpenRequest ombrixCheckOpenItems(const QStringList &uris, const std::function<bool(const QString &)> &exists = {});

// The command line of a start made into the items of an Open call: a path is made absolute against
// `currentFolder` and given as a file URI; an address with a scheme is given as it is. A path that
// names no item is left out and its "PATH: No such file or directory" line is added to `missing`.
QStringList ombrixCommandLineItems(const QStringList &arguments, const QString &currentFolder, QStringList *missing);

class OmbrixDBusService : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(const QStringList &paths)> openFiles;
        std::function<void(const QString &url)> openURL;
        std::function<void()> activate;
        // False for an action the application does not have.
        std::function<bool(const QString &action, const QVariantList &parameter)> activateAction;
    };
    explicit OmbrixDBusService(Handlers handlers, QObject *parent = nullptr);
    ~OmbrixDBusService() override;

    enum class Claim { Owned, Taken, NoBus };
    // Serves the interface and takes the name on `bus`. Taken: another process has it (nothing is
    // left registered). NoBus: there is no bus; the application runs alone.
    Claim claim(QDBusConnection bus);

    // Hands a start's command line to the running application: Open with the items, or Activate
    // when there are none. Messages for the items that could not be handed over go to `errors`
    // ("ombrix: …" lines). Answers the exit status of the start: 0, or 1 when an item was refused
    // or the running application did not answer.
    static int forward(QDBusConnection bus, const QStringList &arguments, const QString &currentFolder, QStringList *errors);

    // Asks the running application to run one of the desktop file's actions (ActivateAction).
    // A refused or unanswered call adds its "ombrix: …" line to `errors` and answers 1, else 0.
    static int forwardAction(QDBusConnection bus, const QString &action, QStringList *errors);

    // The adaptor's entries.
    void activate(const QVariantMap &platformData);
    void open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message);
    void activateAction(const QString &action, const QVariantList &parameter, const QVariantMap &platformData,
                        const QDBusMessage &message);

    // Hands the platform data's "activation-token" (or "desktop-startup-id") to the window system.
    static void takeActivationToken(const QVariantMap &platformData);

private:
    Handlers m_handlers;
    QDBusConnection m_bus;
    bool m_registered = false;
};

class OmbrixApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit OmbrixApplicationAdaptor(OmbrixDBusService *service);

public Q_SLOTS:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData,
                        const QDBusMessage &message);

private:
    OmbrixDBusService *m_service;
};
