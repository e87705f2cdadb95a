#pragma once
// QOShareMenu: the Share submenus (the main menu's item tagged 244, the contextual and action
// menus). The one sharing service here is e-mail, titled with the user's mail application (the
// handler of "x-scheme-handler/mailto"); its item ("share:") carries no service, so the selection
// is attached through the default mail program, and "Compress and %@" ("compressAndEmail:")
// follows it. A menu is filled each time it opens, from the active browser's selection (aliases
// resolved); it stays empty without a selection or a mail application. The commands travel the
// responder chain and show disabled while nothing takes them. Main thread.

#include "ZKFileDesc.h"

#include <QObject>

class QMenu;

class QOShareMenu : public QObject {
    Q_OBJECT
public:
    static QOShareMenu &sharedInstance();

    // A new menu, empty until it is about to open; owned by `parent`.
    QMenu *menu(QWidget *parent = nullptr);
    // Fills the menu for a selection (what opening it does, with the active browser's).
    void menuNeedsUpdate(QMenu *menu, const ZKFileDescList &selection);
    // The user's mail application's name, empty when none is set.
    static QString mailApplicationName();
};
