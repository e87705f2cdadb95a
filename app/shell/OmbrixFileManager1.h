#pragma once
// org.freedesktop.FileManager1 at /org/freedesktop/FileManager1, on the connection that owns
// "org.ombrix.Ombrix": how other programs ("Show in folder" of a browser, a download list) ask the
// file manager to show items. The name is queued behind another file manager that has it.
//
//   ShowFolders(as uris, s startupId)         each item as a reveal shows it: a folder itself, any
//                                             other item selected in its folder;
//   ShowItems(as uris, s startupId)           each item selected in its folder, a folder too; items
//                                             of one folder are shown together;
//   ShowItemProperties(as uris, s startupId)  Get Info on the items (NotAvailable while there is no
//                                             Get Info window).
//
// Items are "file:" URIs (percent-encoded bytes kept exactly) or absolute paths, under 4096
// bytes; others and items that name nothing are left out, and when none is left the call fails
// with "Error: Pasteboard does not have data.". The startup id is handed on as the activation token.
// Nothing is ever opened or run: sandboxed programs are often allowed to call this interface.
// Only callers of our own uid are served. Main thread.

#include "ZKFileDesc.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

inline const QString kFileManager1BusName = QStringLiteral("org.freedesktop.FileManager1");
inline const QString kFileManager1ObjectPath = QStringLiteral("/org/freedesktop/FileManager1");
inline const QString kNoPasteboardDataError = QStringLiteral("Error: Pasteboard does not have data.");

// The items of a call made into descriptors of existing items, in order: "file:" URIs and
// absolute paths under 4096 bytes without NUL; anything else is left out.
ZKFileDescList ombrixDescsForURIs(const QStringList &uris);

class OmbrixFileManager1 : public QObject {
    Q_OBJECT
public:
    explicit OmbrixFileManager1(QObject *parent = nullptr);
    ~OmbrixFileManager1() override;
    // Serves the object and queues for the name on `bus`; false when the object could not be
    // registered.
    bool install(QDBusConnection bus);

    void showFolders(const QStringList &uris, const QString &startupId, const QDBusMessage &message);
    void showItems(const QStringList &uris, const QString &startupId, const QDBusMessage &message);
    void showItemProperties(const QStringList &uris, const QString &startupId, const QDBusMessage &message);

private:
    ZKFileDescList takeItems(const QStringList &uris, const QString &startupId, const QDBusMessage &message);
    QDBusConnection m_bus;
    bool m_registered = false;
};

class OmbrixFileManager1Adaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit OmbrixFileManager1Adaptor(OmbrixFileManager1 *service);

public Q_SLOTS:
    void ShowFolders(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message);
    void ShowItems(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message);
    void ShowItemProperties(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message);

private:
    OmbrixFileManager1 *m_service;
};
