#pragma once
// The path bar: a row of clickable components (icon and name), one per folder from the outermost
// to the one shown, and a typed-path mode.
//
// What the bar shows and does is its delegate's: the bar asks it for the items and the selected
// one (reloadData), tells it of clicks, drags, drops and context-menu requests on an item, and
// hands it typed paths and asks it for completions. The bar draws and lays out only.
//
// - Drawing: each item shows its icon and name, separated by a chevron; the selected item (the
//   folder shown) is drawn bold. When the row is wider than the bar, the middle items are elided
//   first (down to their icon), then the last one's name. The whole bar draws dimmed while the
//   delegate answers buttonBarDrawInactive.
// - Mouse: a press activates the bar's pane (buttonBarActivateOnMouseDown); a click on an item is
//   buttonItemWasClicked; a right click shows the item's contextual menu; a click on the free
//   space right of the last item starts the typed-path mode.
// - Drags: an item that the delegate accepts as a drop target highlights; resting on it springs
//   it open (the same as a click on it), timed by ZKSpringLoadedHelper.
// - Typed path: a line edit over the bar starting with the shown folder's path and a completion
//   popup; each edit asks the delegate for the completed paths, which may answer later (from a
//   worker) through the given callback; an answer for a text that is no longer in the field is
//   dropped. Return hands the text to pathBar_revealPath (the editor closes when it was shown);
//   Escape or losing the focus closes it.
// Main thread only.

#include "ZKDragInfo.h"
#include "ZKFileDesc.h"

#include <QList>
#include <QPixmap>
#include <QVariantMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCompleter;
class QLineEdit;
class QMenu;
class QStringListModel;
class ZKPathBar;
class ZKPathBarItem;
class ZKSpringLoadedHelper;
using ZKPathBarItemPtr = std::shared_ptr<ZKPathBarItem>;
using ZKPathBarItemList = QList<ZKPathBarItemPtr>;

// What an item asks of its owner.
class ZKButtonBarItemDelegate {
public:
    virtual ~ZKButtonBarItemDelegate() = default;
    virtual void buttonItemWasClicked(ZKPathBarItem *item) = 0;
    virtual ZKDragOperation buttonItemDragOperation(const ZKDragInfoPtr &info, ZKPathBarItem *item) = 0;
    virtual void buttonItemHandleDrop(const ZKDragInfoPtr &info, ZKPathBarItem *item) = 0;
    virtual bool buttonItemCanSpringLoad(const ZKDragInfoPtr &info, ZKPathBarItem *item) = 0;
    virtual bool buttonItemIsRemovable(ZKPathBarItem *) { return false; }
    virtual void buttonItemWasRemoved(ZKPathBarItem *) {}
    // A new menu for the item (the bar owns and deletes it), or null.
    virtual QMenu *buttonItemContextualMenu(ZKPathBarItem *item) = 0;
};

// What the bar asks of its delegate.
class ZKButtonBarDelegate {
public:
    virtual ~ZKButtonBarDelegate() = default;
    virtual void setButtonBar(ZKPathBar *bar) = 0;
    virtual ZKPathBarItemList buttonBarItemArray(ZKPathBar *bar, ZKPathBarItem **selectedItem) = 0;
    virtual bool buttonBarSupportsDrop(ZKPathBar *) { return false; }
    virtual void buttonBarActivateOnMouseDown(ZKPathBar *bar) = 0;
    virtual bool buttonBarDrawInactive(ZKPathBar *bar) = 0;
    virtual void buttonBarMessage(ZKPathBar *bar, const QVariantMap &message) = 0;
};

// The typed-path part of the delegate.
class ZKPathBarDelegateProtocol : public ZKButtonBarDelegate, public ZKButtonBarItemDelegate {
public:
    using Completion = std::function<void(const QStringList &paths)>;
    // Shows the typed folder; `done` is told, at once or later on the main thread, whether it did
    // (when it could not, the delegate has told the user).
    virtual void pathBar_revealPath(const QString &path, std::function<void(bool shown)> done) = 0;
    // The folders that complete `path`: `answer` is called once, at once or later on the main thread.
    virtual void pathBar_completedPathsForPath(const QString &path, Completion answer) = 0;
};

class ZKPathBarItem {
public:
    static ZKPathBarItemPtr itemWithContent(const ZKFileDescPtr &desc, ZKButtonBarItemDelegate *delegate);

    const ZKFileDescPtr &desc() const { return m_desc; }
    ZKButtonBarItemDelegate *delegate() const { return m_delegate; }
    void clearDelegate() { m_delegate = nullptr; }
    // Shown name and icon; the delegate's builder sets them (the name is read on a worker).
    QString title() const;
    void setTitle(const QString &title) { m_title = title; }
    QPixmap icon() const { return m_icon; }
    void setIcon(const QPixmap &icon) { m_icon = icon; }

private:
    ZKFileDescPtr m_desc;
    ZKButtonBarItemDelegate *m_delegate = nullptr;
    QString m_title;
    QPixmap m_icon;
};

class ZKPathBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kItemPadding = 6;     // left and right of an item's content
    static constexpr int kChevronWidth = 12;   // between two items
    static constexpr int kMinimumItemWidth = kIconSize + 2 * kItemPadding;

    explicit ZKPathBar(QWidget *parent = nullptr);
    ~ZKPathBar() override;

    // Not owned; the delegate answers setButtonBar(this).
    void setDelegate(ZKPathBarDelegateProtocol *delegate);
    ZKPathBarDelegateProtocol *delegate() const { return m_delegate; }
    // Asks the delegate for the items again and redraws.
    void reloadData();

    const ZKPathBarItemList &items() const { return m_items; }
    ZKPathBarItem *selectedItem() const { return m_selected; }
    // Where each item is drawn (after the last layout), in the bar's coordinates.
    QList<QRect> itemRects() const;
    ZKPathBarItem *itemAt(const QPoint &pos) const;
    // The shown text of an item after eliding ("" when only its icon fits).
    QString shownTitle(int index) const;

    // The typed-path mode.
    void startEditing();
    void stopEditing();
    bool isEditing() const;
    QLineEdit *editor() const { return m_editor; }
    QStringList completions() const { return m_completions; }
    void setEditable(bool editable) { m_editable = editable; }

Q_SIGNALS:
    // The completion popup's list changed (tests).
    void completionsChanged(const QStringList &paths);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutItems();
    void updateDragTarget(ZKPathBarItem *item, const ZKDragInfoPtr &info);
    void springTimerFired();
    void textEdited(const QString &text);
    void commitText();

    ZKPathBarDelegateProtocol *m_delegate = nullptr;
    ZKPathBarItemList m_items;
    ZKPathBarItem *m_selected = nullptr;
    QList<QRect> m_rects;
    QStringList m_titles;
    ZKPathBarItem *m_pressed = nullptr;
    ZKPathBarItem *m_dropTarget = nullptr;
    ZKDragInfoPtr m_dragInfo;
    ZKSpringLoadedHelper *m_spring = nullptr;
    QLineEdit *m_editor = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_completionModel = nullptr;
    QStringList m_completions;
    bool m_editable = true;
};
