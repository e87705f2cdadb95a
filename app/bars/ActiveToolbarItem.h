#pragma once
// Toolbar items that stand for a place: a folder, file or application the person put on the
// toolbar, and the trash. Each shows the place's icon on a borderless 24 x 24 button
// (StandardDragDropButton). A click sends the click action ("activeToolbarItemClicked:") to the
// item's target (the toolbar's delegate); files dropped on it go to the drop action
// ("moveDropAction:", "applicationDropAction:", "trashDropAction:") with the button as sender, which
// carries the drag (dragInfo()). A drag that rests on a folder item blinks it (off, on, off, on)
// and then opens it, as a click would.
//
// The trash item follows "QOTrashStatusChanged" (empty and full icons) and carries out a drop
// itself: the dropped files go to the trash through the drop handler, and the drag's source is
// told that the target took the items over, so it deletes nothing.

#include "ZKDragInfo.h"
#include "ZKToolbarItem.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <functional>

// The path the trash item carries; it names no file.
inline const QString kZKTrashItemPath = QStringLiteral("=-trash-=");

class StandardDragDropButton : public QToolButton {
    Q_OBJECT
public:
    explicit StandardDragDropButton(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QString itemIdentifier() const { return m_itemIdentifier; }
    void setItemIdentifier(const QString &identifier) { m_itemIdentifier = identifier; }
    bool dropAsAlias() const { return m_dropAsAlias; }
    void setDropAsAlias(bool alias) { m_dropAsAlias = alias; }
    QString dropAction() const { return m_dropAction; }
    void setDropAction(const QString &action) { m_dropAction = action; }
    ZKToolbarItem *item() const { return m_item; }
    void setItem(ZKToolbarItem *item) { m_item = item; }

    // The drag over the button now (one description per drag), or null.
    ZKDragInfoPtr dragInfo() const { return m_dragInfo; }
    // Whether files may be dropped here: never on the trash marker; an application or the
    // computer; else a folder (not a package) on a volume that is not read-only.
    bool isDropOK() const;
    bool isTrashPath() const { return m_path == kZKTrashItemPath; }
    bool isSpecialPath() const { return isTrashPath(); }
    bool isHighlighted() const { return m_highlighted; }

    // The drag handling, as the drag events call it (public so that drops can be driven without
    // a real drag). Answers the operation the drop would perform.
    ZKDragOperation dragEntered(const ZKDragInfoPtr &info);
    ZKDragOperation dragUpdated(const ZKDragInfoPtr &info);
    void dragExited();
    // Carries the drop out; the operation done (none when refused).
    ZKDragOperation performDrop(const ZKDragInfoPtr &info);

    // Spring loading: one step of the blink, run by a timer while the drag rests on the button.
    void springTick();
    int springIncrement() const { return m_springIncrement; }
    void clearSpringLoadedStartTime();
    // The clock spring loading reads, in milliseconds (tests replace it; null restores it).
    using Clock = std::function<qint64()>;
    static void setClock(Clock clock);

Q_SIGNALS:
    // Sent when a resting drag opens the button.
    void springLoaded();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ZKDragInfoPtr dragInfoFor(const QDropEvent *event);
    ZKDragOperation operationForPath(const ZKDragInfoPtr &info) const;
    void setHighlighted(bool on);
    bool sendToItem(const QString &action);
    static qint64 now();

    QString m_path, m_itemIdentifier, m_dropAction;
    bool m_dropAsAlias = false;
    ZKDragInfoPtr m_dragInfo;
    qint64 m_springLoadedStartTime = -1;
    int m_springIncrement = 0;
    bool m_highlighted = false;
    QTimer m_springTimer;
    QPointer<ZKToolbarItem> m_item;
};

class ActiveToolbarItem : public ZKToolbarItem {
    Q_OBJECT
public:
    ActiveToolbarItem(const QString &identifier, const QString &name, const QString &path, const QString &clickAction,
                      const QString &dropAction, bool dropAsAlias, QObject *parent = nullptr);
    QString path() const { return m_path; }
    QString dropAction() const { return m_dropAction; }
    bool dropAsAlias() const { return m_dropAsAlias; }
    StandardDragDropButton *button() { return qobject_cast<StandardDragDropButton *>(view()); }
    static constexpr int kButtonSize = 24;

protected:
    ZKToolbarItem *makeEmptyCopy() const override;

private:
    QString m_path, m_dropAction;
    bool m_dropAsAlias;
};

class TrashToolbarItem : public ActiveToolbarItem {
    Q_OBJECT
public:
    TrashToolbarItem(const QString &identifier, const QString &name, QObject *parent = nullptr);
    // Sets the empty or full trash icon from the trash's state.
    void trashStatusUpdated();

protected:
    ZKToolbarItem *makeEmptyCopy() const override;
};
