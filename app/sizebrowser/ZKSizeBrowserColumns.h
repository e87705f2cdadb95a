#pragma once
// The size browser's columns: one column per folder level, from the root to the selected folder,
// each listing the folder's items largest first as rows of a size box, an icon and the name.
// Sizes still being added up are drawn in red, hidden items dimmed. A column re-sorts only when the
// values it shows changed. Main thread.

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <vector>

class ZKSizeNode;

class ZKSizeBrowserColumn : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ZKSizeBrowserColumn(ZKSizeNode *folder, QWidget *parent = nullptr);
    ZKSizeNode *folder() const { return m_folder; }
    const std::vector<ZKSizeNode *> &rows() const { return m_rows; }
    ZKSizeNode *selectedNode() const { return m_selected; }
    void selectNode(ZKSizeNode *node);
    // Takes the walk's new values; re-sorts and repaints only when something shown changed.
    // Answers whether it did.
    bool refresh();
    int rowHeight() const;
    // Where a row is drawn, in the viewport's coordinates.
    QRect rowRect(size_t row) const;
    static constexpr int kSizeBoxWidth = 64;
    static constexpr int kIconWidth = 14;

Q_SIGNALS:
    void nodeSelected(ZKSizeNode *node);
    void moveLeft();
    void moveRight();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void updateScrollBar();
    ZKSizeNode *m_folder;
    ZKSizeNode *m_selected = nullptr;
    std::vector<ZKSizeNode *> m_rows;
    // What the rows showed at the last refresh: (bytes, state) per row, in row order.
    std::vector<std::pair<quint64, int>> m_shown;
    size_t m_childCount = 0;
};

class ZKSizeBrowserColumns : public QScrollArea {
    Q_OBJECT
public:
    explicit ZKSizeBrowserColumns(ZKSizeNode *root, QWidget *parent = nullptr);
    const QList<ZKSizeBrowserColumn *> &columns() const { return m_columns; }
    // The selected node of the last column with a selection (null: none).
    ZKSizeNode *selectedNode() const;
    // Selects `node`, opening the columns of the folders above it.
    void selectNode(ZKSizeNode *node);
    void refresh();
    static constexpr int kColumnWidth = 280;

Q_SIGNALS:
    void selectionChanged(ZKSizeNode *node);

private:
    void columnSelected(ZKSizeBrowserColumn *column, ZKSizeNode *node);
    void addColumn(ZKSizeNode *folder);
    void truncateAfter(int index);
    QWidget *m_strip;
    QList<ZKSizeBrowserColumn *> m_columns;
};
