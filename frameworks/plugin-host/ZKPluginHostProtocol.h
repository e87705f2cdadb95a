#pragma once
// What a menu plug-in is given to reach the application (ZKMenuPluginClass::plugin): the host of
// that one plug-in. Plug-ins keep it without owning it and link nothing of the application; the
// application's menu host (app/modules) answers.
//
// Every `window` may be null and every `browserID` 0: the host then takes the active browser
// window and its current browser. A host made with a fixed list of items answers those items as
// the selection whatever browser is asked. Main thread only.

#include "ZKFileDesc.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class QObject;
class QPixmap;
class QWidget;

class ZKPluginHostProtocol {
public:
    virtual ~ZKPluginHostProtocol() = 0;

    // The running application's version, as major * 10000 + minor * 100 + patch.
    virtual quint64 version() const = 0;
    // The descriptor of a path (links not followed), of several.
    virtual ZKFileDescPtr makeFSItem(const QString &path) const = 0;
    virtual ZKFileDescList makeFSItems(const QStringList &paths) const = 0;
    // The window to attach a sheet to: the given one, or for none the active browser window;
    // null when that window has no frame.
    virtual QWidget *sheetWindow(QWidget *window) const = 0;
    // The parameters the host was made with.
    virtual QVariantMap pluginParameters() const = 0;
    // Shows the item in that browser of the window, or (0) as the user chose to have items
    // revealed. Nothing for an item that is gone.
    virtual void revealItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) = 0;
    virtual void openItems(const ZKFileDescList &items, QWidget *window, quint16 browserID) = 0;
    // Renames the item; a refused name is shown in a sheet.
    virtual void rename(const ZKFileDescPtr &item, const QString &name) = 0;
    // Runs a command-line tool (as root when `setUID`); when it ends, the target's invokable
    //     runTool_result(QVariantMap {"result", "identifier", "arguments", "error"})
    // is called. The run's identifier, 0 when none started.
    virtual qint64 runTool(const QString &toolPath, const QString &directory, const QStringList &arguments, QObject *target,
                           bool setUID) = 0;
    // Asks a question with the two buttons; when the person answers, the invokable
    //     askUser_response(bool cancelled, QVariantMap context)
    // of the QObject under the context's "target" is called (`cancelled` is true for any button
    // but the first).
    virtual void askUser(const QString &question, const QString &message, const QString &okButton,
                         const QString &cancelButton, QWidget *window, const QVariantMap &context) = 0;
    // The translation of a string of the application's tables.
    virtual QString localize(const QString &key, const QString &table) const = 0;

    // What a browser shows, and changing it.
    virtual ZKFileDescList selection(QWidget *window, quint16 browserID) = 0;
    virtual void selectItems(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID) = 0;
    virtual ZKFileDescPtr currentDirectory(QWidget *window, quint16 browserID) = 0;
    // Shows the folder (an alias: its original) in that browser.
    virtual void setCurrentDirectory(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) = 0;
    virtual ZKFileDescPtr currentRootDirectory(QWidget *window, quint16 browserID) = 0;
    // The saved-search file the browser shows; null when it shows none.
    virtual ZKFileDescPtr savedSearchFile(QWidget *window, quint16 browserID) = 0;
    virtual ZKFileDescList displayedItems(QWidget *window, quint16 browserID) = 0;
    // The item's frame on the screen; an empty rectangle when it is not shown.
    virtual QRect frameForItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) = 0;

    // Opens a text document holding the string.
    virtual void textDocumentWithString(const QString &text) = 0;
    virtual void openTerminal(const ZKFileDescPtr &item) = 0;
    virtual void showGetInfoWindows(const ZKFileDescList &items) = 0;
    // A report of each item that still exists, each in a text document of its own.
    virtual void reportForItems(const ZKFileDescList &items) = 0;

    // Attribute changes (ZKFileAttributeID); a failure is shown in a sheet.
    virtual void set(const QVariant &value, int attributeID, const ZKFileDescList &items) = 0;
    virtual void toggleAttributeID(int attributeID, const ZKFileDescList &items) = 0;
    // Gives everything inside the folder the folder's mode, owner and group.
    virtual void applyDirectoriesAttributesToContents(const ZKFileDescPtr &item) = 0;
    // Hands the items to the menu plug-in of that bundle identifier; its answer, or nothing when
    // there is no such plug-in.
    virtual QVariant processItems(const ZKFileDescList &items, const QVariant &parameter, const QString &pluginID) = 0;

    // The icon of a four-character type code ('fold', 'APPL', 'TEXT', …), at a size in pixels.
    virtual QPixmap iconForType(quint32 type, unsigned size) = 0;
    // An image of the application's resources, else of the icon theme; null when neither has it.
    virtual QPixmap imageWithName(const QString &name) = 0;
};

// A four-character type code as a number: 'fold' is ZKFourCharCode("fold").
constexpr quint32 ZKFourCharCode(const char (&code)[5])
{
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8
           | quint32(quint8(code[3]));
}
