#pragma once
// The View Options panel: one floating panel for the whole application that edits the view
// options of the browser the person works in.
//
// Its target is looked for each time a window becomes active, a browser takes other options (a
// new view style, a folder with options of its own) or a browser shows another folder: the
// active window's delegate, else the main window's, else the first visible window's whose
// delegate answers. A browser window (ZKCBMWindowDelegate) gives its current browser: that
// browser's options model, its folder's key and its identifier; a window that offers a model of
// its own (ZKViewOptionsModelProvider, the find window's results) gives that model under the
// folder key "\/spotlight\/" and identifier 1. With no window answering, the panel keeps what it
// shows and writes nothing.
//
// Every control writes into its model at once (the views observe the models and redraw): the
// options every style shares edit the target's model, the List, Icons and Columns pages edit it
// when it is of their style (they are disabled otherwise), the Desktop page the desktop's
// options while the desktop is the target. Arrange By and Sort By list the fields of the
// standard menus; the font goes through the font dialog, colours through the background sheet.
//
// The mode switch at the top chooses between the folder's own options and the default options of
// its style: flipping it records the choice in ZKDirectoryAttributesStore (and, for the folder's
// own options, the view style) and makes the browser take the chosen options. It is disabled,
// showing the default options, for the column and desktop styles and for a browser that shows no
// folder.
//
// The panel's frame is kept under "Browser View Options Panel"; it floats above the document
// windows and hides while Ombrix is not active. start(), toggle() ("Show View Options") and end()
// come from ZKWindowController. Main thread only.

#include "ZKSetBackgroundWindowController.h"
#include "ZKWindowController.h"

#include <QFont>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSpinBox;
class Browser;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;
class ZKBrowserViewOptionsToggleButton;
class ZKCommonViewOptionsModel;
class ZKWindowSaveHelper;
struct ZKNotification;

// What a window's delegate adopts to offer a view-options model of its own (the find window).
class ZKViewOptionsModelProvider {
public:
    virtual ~ZKViewOptionsModelProvider() = default;
    virtual std::shared_ptr<ZKCommonViewOptionsModel> viewOptionsModel() const = 0;
    // The view style of what it shows (1 list, 2 icons, 4 columns); 0 when it does not say.
    virtual int browserStyle() const { return 0; }
    virtual void setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model) = 0;
};

class ZKBrowserViewOptionsInspector : public ZKWindowController {
    Q_OBJECT
public:
    using ModelPtr = std::shared_ptr<ZKCommonViewOptionsModel>;
    static inline const QString kFindWindowFolderKey = QStringLiteral("\\/spotlight\\/");
    enum Page { CurrentPage, ListPage, IconPage, ColumnPage, DesktopPage };

    struct Target {
        void *delegate = nullptr;   // the window delegate that answered; null when none did
        QWidget *window = nullptr;
        Browser *browser = nullptr;
        ModelPtr model;
        QString folderKey;
        quint16 browserID = 0;
    };
    // Looks for the target; false when no window answers.
    static bool findTarget(Target *target);

    // Refreshes everything from the target.
    void updateCurrentOptions();

    bool useDefaultOptions() const { return m_useDefaultOptions; }
    // The person's switch: writes through to the directory attributes.
    void setUseDefaultOptions(bool useDefault);
    bool enableUseDefaultOptions() const { return m_enableUseDefaultOptions; }

    const ModelPtr &currentOptions() const { return m_currentOptions; }
    const ModelPtr &listOptions() const { return m_listOptions; }
    const ModelPtr &iconOptions() const { return m_iconOptions; }
    const ModelPtr &columnOptions() const { return m_columnOptions; }
    const ModelPtr &desktopOptions() const { return m_desktopOptions; }
    ModelPtr modelForPage(Page page) const;

    // {"arrangeOrder": code, "title": "Arrange by …"} per item of the standard Arrange By menu
    // (a separator gives an empty entry), and {"sortOrder", "title"} for Sort By; made once.
    const QVariantList &arrangeByMenuContents();
    const QVariantList &sortByMenuContents();

    void restoreDefaults();
    void setColorsButtonAction();
    void fontButtonAction();
    void fontChanged(const QFont &font);
    ZKSetBackgroundWindowController *backgroundSheet() const { return m_backgroundSheet; }
    bool usesSystemColors() const { return m_usesSystemColors; }

    ZKBrowserViewOptionsToggleButton *windowButton() const { return m_windowButton; }
    QTabWidget *tabView() const { return m_tabView; }
    QPushButton *fontButton() const { return m_fontButton; }
    // Fits the window to the selected page, the top edge staying put.
    void resizeWindowToFitCurrentTabViewItem();
    // The control bound to an option key on a page, or null.
    QWidget *controlForKey(Page page, const QString &key) const;

    // How the font is chosen (tests answer without a dialog): the chosen font, or nothing.
    using FontChooser = std::function<std::optional<QFont>(const QFont &current, QWidget *parent)>;
    static void setFontChooser(FontChooser chooser);

protected:
    friend class ZKWindowController;
    ZKBrowserViewOptionsInspector();
    ~ZKBrowserViewOptionsInspector() override;
    QWidget *makeWindow() override;
    void windowDidLoad() override;
    void windowWillClose() override;
    void windowDidShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding;
    void setUseDefaultOptionsInternal(bool useDefault);
    void updateUseDefaultOptionsDirectorySetting();
    void scheduleRefresh();
    void systemColorsChanged();
    void setCurrentOptions(const ModelPtr &model);
    void setDesktopOptions(const ModelPtr &model);
    void refreshControls();
    void updateWindowButton();
    QWidget *makeCommonOptions(QWidget *parent);
    QWidget *makeListPage();
    QWidget *makeIconPage();
    QWidget *makeColumnPage();
    QWidget *makeDesktopPage();
    QCheckBox *check(QWidget *parent, Page page, const QString &key, const QString &title);
    QComboBox *combo(QWidget *parent, Page page, const QString &key, const QList<QPair<QString, QVariant>> &items);
    QWidget *slider(QWidget *parent, Page page, const QString &key, int minimum, int maximum, double scale, bool gridImages);
    QSpinBox *iconSizeBox(QWidget *page, Page which, const ModelPtr *options);

    bool m_useDefaultOptions = true;
    bool m_updatingSetUseDefaultOptions = false;
    bool m_enableUseDefaultOptions = false;
    bool m_usesSystemColors = false;
    bool m_refreshPending = false;
    QVariantList m_arrangeByMenuContents;
    QVariantList m_sortByMenuContents;
    ModelPtr m_currentOptions, m_listOptions, m_iconOptions, m_columnOptions, m_desktopOptions;
    QPointer<ZKSetBackgroundWindowController> m_backgroundSheet;
    std::unique_ptr<ZKWindowSaveHelper> m_windowSaveHelper;
    ZKBrowserViewOptionsToggleButton *m_windowButton = nullptr;
    QPushButton *m_fontButton = nullptr;
    QPushButton *m_colorsButton = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QTabWidget *m_tabView = nullptr;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    // The registrations on the models' records, one owner each.
    QObject m_currentObserver;
    QObject m_desktopObserver;
};
