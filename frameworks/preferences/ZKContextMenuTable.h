#pragma once
// A list of the contextual-menu editor: rows dragged from it carry what its delegate writes, drops
// land between rows (never on one) and are handed to the delegate, Delete and Backspace hand the
// selection to it, and a drag that ends outside the window with nothing taking it tells it so.

#include <QListWidget>
#include <QUuid>

class QMimeData;
class ZKContextMenuTable;

class ZKContextMenuTableDelegate {
public:
    virtual ~ZKContextMenuTableDelegate() = default;
    // What a drag of the row carries; null: the row cannot be dragged.
    virtual QMimeData *tableView_writeRow(ZKContextMenuTable *table, int row) = 0;
    // A drop before `row` (the row count: at the end); fromSelf: the drag started in this table.
    // True only when the list changed.
    virtual bool tableView_acceptDrop(ZKContextMenuTable *table, const QMimeData *data, int row, bool fromSelf) = 0;
    virtual bool tableView_validateDrop(ZKContextMenuTable *table, const QMimeData *data) = 0;
    virtual void tableView_keyDown(ZKContextMenuTable *table) = 0;
    // A drag of this table ended: what the drop did, and whether it ended outside the window.
    virtual void tableView_draggingEnded(ZKContextMenuTable *table, const QMimeData *data, Qt::DropAction action,
                                         bool outsideWindow) = 0;
};

class ZKContextMenuTable : public QListWidget {
    Q_OBJECT
public:
    static inline const QString kSourceType = QStringLiteral("application/x-ombrix-menu-command-source");

    ZKContextMenuTable(ZKContextMenuTableDelegate *delegate, bool acceptsDrops, QWidget *parent = nullptr);
    // The token a drag from this table carries under kSourceType.
    QByteArray sourceToken() const { return m_token; }
    // The gap before which a drop at `pos` (viewport coordinates) lands.
    int dropRowAt(QPoint pos) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A drag starts from the pressed row whether or not rows can be selected.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void dragRow(int row);
    QPoint m_pressPos;
    int m_pressRow = -1;
    ZKContextMenuTableDelegate *m_delegate;
    bool m_acceptsDrops;
    QByteArray m_token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
};
