#pragma once
// What the Trash submenu shows: "Empty Trash", then for each trash that holds items (the home
// trash, each volume's) an item that empties just that trash, then "Show Trash". The list of
// trashes holding items is found off the main thread when the service starts and again at every
// "QOTrashStatusChanged"; the build number goes up each time the list changes, so a menu built
// from it is rebuilt only after a change. Main thread only (the look at the disk runs on a worker).

#include "ZKSingleton.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QOTrashMenuManager : public QObject, public ZKSingleton<QOTrashMenuManager> {
public:
    static QOTrashMenuManager &sharedManager() { return sharedInstance(); }

    struct Entry {
        QString title;
        QString action;          // "emptyTrashAction:", "emptyTrashAtPathAction:", "menuItemAction:"
        QByteArray path;         // the trash folder (one trash), its files/ folder (Show Trash), or empty
        bool separatorBefore = false;
    };
    quint64 menuBuildID() const { return m_buildID; }
    // The entries as they stand now.
    QList<Entry> entries() const;
    // The trash folders that held items at the last look.
    const QList<QByteArray> &nonEmptyTrashes() const { return m_trashes; }
    // Looks at the trashes again (off the main thread); the build number moves when they changed.
    void refresh();
    // For tests: the list found, as a worker would hand it back.
    void setNonEmptyTrashes(const QList<QByteArray> &trashes);

private:
    friend ZKSingleton;
    QOTrashMenuManager();
    QList<QByteArray> m_trashes;
    quint64 m_buildID = 1;
};
