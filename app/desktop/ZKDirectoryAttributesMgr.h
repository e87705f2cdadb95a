#pragma once
// Where the desktop's icons were left, per item and per screen, and which items each screen's
// desktop window leaves out, kept in the attribute files of ZKDirectoryAttributes (one per
// folder, made on first use and kept for the life of the application).
//
// Icon centres are stored per screen frame (its rectangle string, in Qt's global coordinates)
// relative to the reference point: the top-right corner of the primary screen, so that icons
// follow that screen's right edge and top when it changes size. A centre known only for another
// screen frame is answered as a guess. Volumes keep their attributes in the computer's file (the
// folder above a mount point is not where a person sees the disk). Filters ("fltr") are kept in the
// computer's own attributes.
//
// Without a settings folder that can be made, everything lives in memory for this run and one
// line says so. Main thread only.

#include "ZKDirectoryAttributes.h"
#include "ZKPropertyListValues.h"
#include "ZKSingleton.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>

class ZKDirectoryAttributesMgr : public QObject, public ZKSingleton<ZKDirectoryAttributesMgr> {
    Q_OBJECT
public:
    // A manager keeping its files in `settingsFolder` (made when missing); tests make their own.
    explicit ZKDirectoryAttributesMgr(const QString &settingsFolder, QObject *parent = nullptr);
    // $XDG_DATA_HOME/Ombrix/Settings/Desktop.
    static QString defaultSettingsFolder();
    // The folder in use; empty when it could not be made.
    const QString &settingsFolder() const { return m_settingsFolder; }

    // The attributes of a folder; the computer's for null or the computer.
    ZKDirectoryAttributes *attributesForDirectory(const ZKFileDescPtr &directory);

    // The reference point (the primary screen's top-right corner); tests may set it.
    QPointF menuBarTopRight();
    void setMenuBarTopRight(const QPointF &point) { m_menuBarTopRight = point; m_menuBarSet = true; }

    // The remembered centre (global coordinates) of the item's icon on the screen with that frame,
    // or ZKInvalidPoint. `*guessed` tells a centre remembered for another screen.
    QPointF iconCenterPointForDesc(const ZKFileDescPtr &item, const QRectF &screenRect, bool *guessed = nullptr);
    void setIconCenterPoint(const QPointF &center, const ZKFileDescPtr &item, const QRectF &screenRect);

    // The paths the desktop window of the screen with that frame leaves out; an empty list when
    // none are stored for it.
    QStringList filteredFilesForScreenRect(const QRectF &screenRect) { return filteredFilesForScreenKey(ZKStringFromRect(screenRect)); }
    void setFilteredFilesForScreenRect(const QStringList &paths, const QRectF &screenRect)
    {
        setFilteredFilesForScreenKey(paths, ZKStringFromRect(screenRect));
    }
    // The same by the screen's key (its frame's rectangle string, with the screen's name after it
    // for a later X screen of the same frame).
    QStringList filteredFilesForScreenKey(const QString &key);
    void setFilteredFilesForScreenKey(const QStringList &paths, const QString &key);

    // Writes every pending change now.
    void flush();

private:
    friend ZKSingleton;
    ZKDirectoryAttributesMgr();
    ZKDirectoryAttributes *attributesForItem(const ZKFileDescPtr &item);
    QString screenKey(const QRectF &screenRect);

    QString m_settingsFolder;
    QHash<QString, ZKDirectoryAttributes *> m_attributes;
    QPointF m_menuBarTopRight;
    bool m_menuBarSet = false;
    QRectF m_lastScreenRect;
    QString m_lastScreenKey;
};
