#pragma once
// The commands people can put into the contextual menu and the action (gear) menu: each command
// has an identifier string (kept in the user defaults) and a command number that the menu command
// manager builds items from. The two lists are kept in the user defaults ("ZKContextualMenuItems",
// "ZKActionMenuItems"), each an array of dictionaries {"id": identifier}; their factory forms are
// registered here. An identifier that names no built-in command is taken as a menu plug-in's
// identifier (number 0).

#include <QString>
#include <QStringList>
#include <QVariantList>

class ZKContextualMenuItemMgr {
public:
    static ZKContextualMenuItemMgr &sharedInstance();

    static inline const QString kContextualMenuItemsKey = QStringLiteral("ZKContextualMenuItems");
    static inline const QString kActionMenuItemsKey = QStringLiteral("ZKActionMenuItems");

    QVariantList contextualMenuItemIDs() const;
    QVariantList actionMenuItemIDs() const;
    static QVariantList factoryContextualMenuItemIDs();
    static QVariantList factoryActionMenuItemIDs();

    // 0 for an identifier of no built-in command.
    static unsigned constantIDFromIdentifier(const QString &identifier);
    static QString identifierForConstant(unsigned constant);
    // The name shown for a command (in the list editor and for the commands titled by it).
    static QString nameForIdentifier(unsigned constant);

private:
    ZKContextualMenuItemMgr();
};
