#pragma once
// The prototypes of the text editor's toolbar items, made once for the process; every editor
// window's toolbar gets copies. Six buttons send their action to the focused text (the editor
// window's commands): Find, Summarize Text, Activate URLs, Zoom In, Zoom Out and Start Speaking;
// two fields are aimed at their window's ZKTextDocumentToolbar: the search field (searchText:) and
// the go-to-page field (gotoTextFieldAction:). Main thread.

#include "ZKToolbarItem.h"

#include <QHash>
#include <QStringList>

class ZKResponder;

inline const QString ZKSummarizeTextToolbarItemIdentifier = QStringLiteral("Summarize Text");
inline const QString ZKActivateURLsToolbarItemIdentifier = QStringLiteral("Activate URLs");
inline const QString ZKZoomInToolbarItemIdentifier = QStringLiteral("Zoom In");
inline const QString ZKZoomOutToolbarItemIdentifier = QStringLiteral("Zoom Out");
inline const QString ZKSpeechToolbarItemIdentifier = QStringLiteral("Start Speaking");
inline const QString ZKGotoPageToolbarItemIdentifier = QStringLiteral("Go to Page");
// The editor's own kinds of the toolkit's standard items.
inline const QString ZKShowFontsToolbarItemIdentifier = QStringLiteral("NSToolbarShowFontsItem");
inline const QString ZKShowColorsToolbarItemIdentifier = QStringLiteral("NSToolbarShowColorsItem");
inline const QString ZKPrintToolbarItemIdentifier = QStringLiteral("NSToolbarPrintItem");

class TextToolbarItemCache {
public:
    static TextToolbarItemCache &sharedInstance();

    // A fresh copy of the item (none for an identifier not cached); an item aimed at its
    // window's toolbar controller gets `target`.
    ZKToolbarItem *itemForIdentifier(const QString &identifier, ZKResponder *target) const;
    // The identifiers of the cached items in palette order.
    QStringList allKeys() const;
    // The icon theme's image of that name, else the toolbar's image for the identifier (a stand-in
    // where the theme has none).
    static QIcon imageFor(const QString &identifier, const QString &themeName);

private:
    TextToolbarItemCache();
    void addToolbarItem(ZKToolbarItem *item, bool nilTarget);
    void addSearchTextField();
    void addGotoPageTextField();

    QHash<QString, ZKToolbarItemSpecPtr> m_items;
};
