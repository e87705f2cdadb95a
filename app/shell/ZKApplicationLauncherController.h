#pragma once
// The application launcher: a window of every listed application as a tile (icon and name) on a
// dark ground, filtered as the user types; one click or Return opens the application and closes
// the window. launch() opens it, or closes the open one (the "Launch Application..." command).
//
// The tiles' model is built on a worker from the applications index; icons are found in the icon
// theme on one serial worker and decoded to images on a second, and made into pixmaps on the main
// thread. The window's frame is kept under "ZKApplicationLauncherController" (first 780×385,
// centred on the screen); it fades in by its opacity.

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QSortFilterProxyModel;
class QStandardItemModel;
class ZKSerialQueue;

inline const QString kApplicationLauncherFrameKey = QStringLiteral("ZKApplicationLauncherController");

class ZKApplicationLauncherController : public QWidget {
public:
    static constexpr int kTileWidth = 110;
    static constexpr int kTileHeight = 80;
    static constexpr int kIconSize = 54;

    // Opens the launcher, or closes the one that is open.
    static void launch();
    // The open launcher, or null.
    static ZKApplicationLauncherController *current();

    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_view; }
    // Applications shown after filtering, and all of them.
    int visibleCount() const;
    int applicationCount() const;
    // Opens the application of a row of the view, then closes the launcher.
    void openRow(int row);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ZKApplicationLauncherController();
    ~ZKApplicationLauncherController() override;
    void buildModel();
    void loadIcons();
    void updateStatus();

    QLineEdit *m_search = nullptr;
    QListView *m_view = nullptr;
    QLabel *m_status = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_filter = nullptr;
};
