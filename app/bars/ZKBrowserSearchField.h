#pragma once
// The search field of a browser window's toolbar. Its mode (the menu's mode items) decides what
// the window's document does with the text when the field sends "searchText:" up the responder
// chain: filter the shown listing by name (54), kind (55) or extension (56) at every keystroke, or
// search (1–4 by name and text, 50–53 by name) on Return.
//
// - A new field starts in "ZKBrowserSearchField_Mode", else 54. Choosing a mode writes it there
//   (for fields made later); every field keeps its own mode and its own last filter mode, so
//   another window's choice never changes this field.
// - The field follows its window's current browser: when the pane, tab or folder changes it shows
//   that browser's filter ("kZKBrowserSearchFieldNotification", object the window, "mode" and
//   "string"); a browser without a filter clears the text of a filter mode.
// - Tab and Shift+Tab move the focus on; confirmed searches are kept as recents under
//   "ZKBrowserSearchField".
// Main thread.

#include "ZKSearchField.h"

#include <QPointer>

struct ZKNotification;

inline const QString kZKBrowserSearchFieldNotification = QStringLiteral("kZKBrowserSearchFieldNotification");
inline const QString kZKBrowserSearchFieldModeKey = QStringLiteral("ZKBrowserSearchField_Mode");
inline const QString kZKBrowserSearchFieldAutosaveName = QStringLiteral("ZKBrowserSearchField");

class ZKBrowserSearchField : public ZKSearchField {
    Q_OBJECT
public:
    static constexpr int kDefaultMode = 54;

    explicit ZKBrowserSearchField(QWidget *parent = nullptr);
    ~ZKBrowserSearchField() override;
    static ZKBrowserSearchField *searchField(QWidget *parent = nullptr) { return new ZKBrowserSearchField(parent); }

    int mode() const { return m_mode; }
    void setMode(int mode);
    static bool isFilterMode(int mode) { return mode >= 54 && mode <= 56; }
    // Whether a mode can be chosen (the filters and the searches; not the system's search window).
    static bool isModeAvailable(int mode);
    static QString placeholderForMode(int mode);
    // The starting mode of a new field.
    static int storedMode();

    // Registers the toolbar item holding a field (identifier "Search") in the browser toolbar's
    // catalogue; each copy of the item makes its own field.
    static void addSearchTextField();
    // Posts the sync notification for `window`.
    static void notifySearchFieldToSync(int mode, const QString &string, QWidget *window);
    // What a mode item does (the menu's items call it with their tag).
    void searchFieldMenuItemAction(int mode);
    // Sends "searchText:" up the chain from the field.
    void sendAction();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buildModeMenu(QMenu *menu);
    void updateStateNotification(const ZKNotification &n);
    void CBMNotification(const ZKNotification &n);

    int m_mode = kDefaultMode;
    int m_lastFilterMode = kDefaultMode;
};
