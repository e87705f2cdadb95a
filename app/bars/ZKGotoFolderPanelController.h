#pragma once
// The go-to-folder panel: the subfolders of a folder in a list, narrowed while the person types,
// with the best match's name completed in light grey behind the typed text, and keys to step in
// and out of folders; Go shows the chosen folder in a browser. It runs as a window-modal sheet on
// a browser window, or as the one free-standing panel of the application.
//
// Keys: Up and Down select the row above or below (wrapping); Left or Backspace with an empty
// field go to the enclosing folder (Shift: to the computer); Right or Tab go into the selected
// row's folder; Ctrl+Shift+H goes home; Return is Go, Escape is Cancel. The keyboard-shortcut area
// starts collapsed and collapses and expands at once, the panel shrinking and growing by its
// height. Frames are kept under "ZKGotoFolderWindow-Sheet" and "ZKGotoFolderWindow-Window".

#include "ZKGotoFolderUIModel.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <memory>

class QListView;
class QLabel;
class ZKWindowSaveHelper;
class ZKGotoFolderRowsModel;

// The text field: paints the completion's rest in light grey right after the typed text.
class ZKGotoFolderSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit ZKGotoFolderSearchField(QWidget *parent = nullptr);
    QString completedString() const { return m_completedString; }
    void setCompletedString(const QString &completion);
    // The part of the completion drawn after the typed text ("" when none is drawn).
    QString drawnCompletion() const;
    // Where the drawn completion starts, in the field's coordinates.
    QPoint completionOrigin() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_completedString;
};

// A button that shows another image while the pointer is over it.
class ZKGotoHoverButton : public QToolButton {
    Q_OBJECT
public:
    ZKGotoHoverButton(const QIcon &normal, const QIcon &mouseOver, QWidget *parent = nullptr);
    bool mouseOver() const { return m_mouseOver; }
    void setMouseOver(bool over);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QIcon m_normalImage, m_mouseOverImage;
    bool m_mouseOver = false;
};

class ZKGotoFolderPanelController : public QDialog {
    Q_OBJECT
public:
    // Opens the panel at the folder: as a sheet on `parentWindow`, or (without one) as the
    // free-standing panel, which is brought forward at the folder when it is open already.
    // Answers the panel (null when it refused: a free-standing panel asked for while the active
    // browser window shows a go-to-folder sheet).
    static ZKGotoFolderPanelController *gotoFolder(const ZKFileDescPtr &folder, QWidget *parentWindow);
    static ZKGotoFolderPanelController *freeStandingPanel();
    static constexpr const char *kSheetFrameName = "ZKGotoFolderWindow-Sheet";
    static constexpr const char *kWindowFrameName = "ZKGotoFolderWindow-Window";

    ~ZKGotoFolderPanelController() override;

    ZKGotoFolderUIModel *contentModel() const { return m_model; }
    ZKGotoFolderSearchField *textField() const { return m_textField; }
    QListView *tableView() const { return m_table; }
    QWidget *shortCutsView() const { return m_shortCuts; }
    bool runningAsSheet() const { return m_runningAsSheet; }
    bool isCollapsed() const { return m_collapsed; }

    // The key handling; true when the key was consumed.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    bool handleUpArrowKey();
    bool handleDownArrowKey();
    bool handleDeleteKey(bool shift);
    bool handleTabKey();

    void goButtonAction();
    void cancelButtonAction();
    void backButtonAction();
    void clickInTableAction(int row);
    void collapseWindow();
    void expandWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    explicit ZKGotoFolderPanelController(QWidget *parentWindow);
    void run();
    void doClose(int code);
    void goTo(const ZKFileDescPtr &folder);
    void updateCompletion();
    void updateSelectionInTable();
    void fillPathMenu();

    ZKGotoFolderUIModel *m_model;
    ZKGotoFolderRowsModel *m_rows = nullptr;
    ZKGotoFolderSearchField *m_textField = nullptr;
    QListView *m_table = nullptr;
    QWidget *m_shortCuts = nullptr;
    ZKGotoHoverButton *m_backButton = nullptr;
    ZKGotoHoverButton *m_pathButton = nullptr;
    QPointer<QWidget> m_parentWindow;
    std::unique_ptr<ZKWindowSaveHelper> m_windowHelper;
    bool m_runningAsSheet = false;
    bool m_collapsed = false;
    bool m_typing = false;
    bool m_syncingSelection = false;
};
