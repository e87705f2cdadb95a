#pragma once
// The find window's search: turns the form of its Search tab (or the predicate of its Spotlight
// tab) into a request for its own file server, starts, stops and restarts it, keeps the results
// view and the status bar in step with the server's answers, and takes items off the result list.
// The window around it (its tabs, toolbar and results views) reaches it through the callbacks
// below, and it reaches the results views through ZKFindResultsViewProtocol (ZKFindResultsView);
// until the window is there the search runs without one.
//
// - The server holds at most one request: every new search first removes the old one and empties
//   the list (clearResults).
// - Items are taken off the list by what they are, never by where a view shows them: the results
//   views interleave group headers (arranged results) that the server's list counts too, so an
//   index would name another row.
// - A search location that cannot be read makes the results incomplete: an alert names the
//   location and the system's reason; what was found elsewhere stays listed.
// Main thread.

#include "ZKFileServer.h"

#include <QMenu>
#include <QObject>
#include <functional>
#include <memory>

// What the results views answer and do for the controller.
class ZKFindResultsViewProtocol {
public:
    virtual ~ZKFindResultsViewProtocol() = default;
    virtual void reloadData() = 0;
    virtual qsizetype numberOfItemsIgnoringGroups() const = 0;
    virtual qsizetype numberOfSelectedItems() const = 0;
    virtual ZKFileServerItemList selectedItems() const = 0;
    virtual void deselectAll() = 0;
    virtual void itemsNeedRefresh(const ZKFileServerItemList &items) = 0;
};

// The values of the Search tab's form (the tags of its pop-ups, see ZKFindFileParam).
struct ZKFindForm {
    QString name;
    int nameMatchSpecifier = 0;
    QString extension;
    int kind = 0;
    QString type, creator;   // four-character codes as typed
    int sizeSpecifier = 0;
    double size = 0;
    int sizeUnit = 0;
    int label = ZKFindFileParam::kAllLabels;
    int owner = ZKFindFileParam::kAllOwners;
    int group = ZKFindFileParam::kAllGroups;
    int access = ZKFindFileParam::kAllAccess;
    int created = 0, modified = 0, visibility = 0;
    bool searchInsidePackages = false, searchInsideSystemFolder = false;
    ZKFileDescList searchLocations;
    // Shown only with "enableFindByNameOnlyCommand".
    static constexpr int kNameOnlyTag = ZKFindFileParam::NameOnly;
};

class ZKFindWindowController : public QObject, public ZKFileServerDelegateProtocol {
    Q_OBJECT
public:
    explicit ZKFindWindowController(QObject *parent = nullptr);
    ~ZKFindWindowController() override;

    // Not owned; cleared by whoever owns it before it goes.
    void setUIAccess(ZKFindResultsViewProtocol *access) { m_ui = access; }
    // The toolbar's Find/Stop button and the status bar's progress follow the server's work; the
    // status bar shows the counts; an alert is shown on the window (tests replace them).
    std::function<void(bool busy)> updateFindButton, updateProgress;
    std::function<void(qsizetype items, qsizetype selected)> updateNumItems;
    QWidget *window = nullptr;

    ZKFindForm form;
    ZKSpotlightPredicatePtr editorPredicate;
    int currentTab = 1;   // 1 Search, else Spotlight

    // The find parameter of the form: name only for the name-only item, else the whole form (an
    // extension's leading full stop dropped, the codes padded with blanks).
    static ZKFindFileParamPtr findParamFromForm(const ZKFindForm &form);
    // A four-character code as typed (padded with blanks; 0 when empty).
    static quint32 fourCharCode(const QString &text);

    // The toolbar's Find button: the search of the tab shown. `fromTextField`: Return in a field
    // of the form restarts a running search; any other sender toggles.
    void findAction(bool fromTextField = false);
    void searchAction(bool fromTextField);
    void spotlightAction(bool fromTextField);
    void doSearch();
    void doFind(const ZKFindFileParamPtr &param);
    void doSpotlight(const ZKSpotlightPredicatePtr &predicate);
    bool isFindInProgress() const;
    void stopFind();
    void clearResults();
    void dataChanged();
    void updateStatusBar();
    ZKFileServerItemList findList() const;
    // Takes the items off the list (those it holds, found by their path); nothing when none is.
    void removeItemsFromList(const ZKFileServerItemList &items);
    // After the selection went to the trash.
    void removeSelectedItems();
    ZKFileServer &fileServer() { return *m_server; }

    // The pop-ups the controller fills: "All" first (tag −1, owners and groups −100), then the
    // labels 1–7; the accounts (from the second opening on, read once); the common modes, then
    // every mode from 0777 down to 0.
    static QMenu *labelMenu(QWidget *parent = nullptr);
    static QMenu *ownerMenu(QWidget *parent = nullptr);
    static QMenu *groupMenu(QWidget *parent = nullptr);
    static QMenu *accessMenu(QWidget *parent = nullptr);
    static const QList<int> &modeBitsArray();
    // The alert's texts for a location that could not be read.
    static QString incompleteMessage();
    static QString incompleteDetail(const QString &location, int error);

    // ZKFileServerDelegateProtocol
    bool fileServer_shouldUpdate() override { return true; }
    ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &) override { return {}; }
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &, const ZKSavedState &) override { dataChanged(); }
    void fileServer_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &) override;
    void fileServer_isBusy(bool busy) override;
    void fileServer_Error(const ZKFileServerRequestPtr &request, int error) override;

private:
    void startRequest(const ZKFileServerRequestPtr &request);
    std::unique_ptr<ZKFileServer> m_server;
    ZKFindResultsViewProtocol *m_ui = nullptr;
};
