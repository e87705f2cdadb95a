#pragma once
// The modules shelf: a small tool window that shows every installed module (the loader's module
// plug-ins, by display name) as an icon with its name. A module dragged from it into a browser
// window's shelf (or a Get Info window) becomes a new pane of that module there. The window never
// takes the keyboard focus, so clicking or dragging an item leaves the browser window in front.
//
// A help text at the top explains the window until the person acknowledges it with Got It (user
// default "QOModulesWindowDismissed"); from then on it stays hidden, and the application stops
// opening the window by itself shortly after launch (shouldOpenAtLaunch). The frame is kept under
// "QOModulesShelfWindow". While an item is dragged the window posts "QOModuleDragStarted" and,
// whatever the drag's outcome, "QOModuleDragEnded". One window per process; closing only hides
// it. Main thread only.

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QPushButton;
class ZKWindowSaveHelper;

inline const QString kQOModulesWindowDismissed = QStringLiteral("QOModulesWindowDismissed");
inline const QString kQOModulesShelfWindowFrame = QStringLiteral("QOModulesShelfWindow");

class QOModulesShelfController : public QObject {
    Q_OBJECT
public:
    static QOModulesShelfController &sharedController();
    // Whether the application opens the window shortly after launch (the help not yet acknowledged).
    static bool shouldOpenAtLaunch();

    // Shows the window (made on first use) without activating it.
    void showWindow();
    QWidget *window() const { return m_window; }
    QListView *collectionView() const { return m_list; }
    QLabel *textField() const { return m_text; }
    QPushButton *gotItButton() const { return m_gotIt; }
    // The help is acknowledged: it goes, for good.
    void gotIt();

private:
    QOModulesShelfController();
    ~QOModulesShelfController() override;
    void windowDidLoad();

    QPointer<QWidget> m_window;
    QListView *m_list = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_gotIt = nullptr;
    QWidget *m_help = nullptr;
    std::unique_ptr<ZKWindowSaveHelper> m_saveHelper;
};
