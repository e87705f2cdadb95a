#pragma once
// The geometry and drawing of one item of an icon view: the size of a cell and, for any cell
// rectangle, where the icon, the name and the info line go; drawing one item (selection plate,
// icon, name, info line); and the hit tests of the drawn icon (a click or band on a transparent
// part of an icon misses it). One imager is shared by all cells of a view, which sets its fields
// from the view options and sets its cell size from itemSize() again after every change.
//
// Coordinates are the view's, y growing downward. Main thread only (fonts, pixmaps).

#include "ZKFileServerItem.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <functional>

class QPainter;
class QWidget;
class ZKFileServerSettings;
class ZKStringImager;

class ZKIconViewItemImager {
public:
    ZKIconViewItemImager();

    bool drawsIcon() const { return m_drawsIcon; }
    void setDrawsIcon(bool v) { m_drawsIcon = v; }
    bool drawsTitle() const { return m_drawsTitle; }
    void setDrawsTitle(bool v) { m_drawsTitle = v; }
    bool drawsItemInfo() const { return m_drawsItemInfo; }
    void setDrawsItemInfo(bool v) { m_drawsItemInfo = v; }
    bool drawsShadow() const { return m_drawsShadow; }
    void setDrawsShadow(bool v) { m_drawsShadow = v; }
    // 0: text below the icon; 1: text to the right of it (any other value acts as 0).
    int labelPosition() const { return m_labelPosition; }
    void setLabelPosition(int v) { m_labelPosition = v; }
    int iconSize() const { return m_iconSize; }
    void setIconSize(int v) { m_iconSize = v; }
    // Where the text width lies between its minimum (0) and its maximum (1).
    double textWidthFraction() const { return m_textWidthFraction; }
    void setTextWidthFraction(double v) { m_textWidthFraction = v; }
    const QFont &itemInfoFont() const { return m_itemInfoFont; }
    void setItemInfoFont(const QFont &f) { m_itemInfoFont = f; }
    const QColor &itemInfoColor() const { return m_itemInfoColor; }
    void setItemInfoColor(const QColor &c) { m_itemInfoColor = c; }
    double infoLineHeight() const { return m_infoLineHeight; }
    void setInfoLineHeight(double v) { m_infoLineHeight = v; }
    int titleLineHeight() const { return m_titleLineHeight; }
    void setTitleLineHeight(int v) { m_titleLineHeight = v; }
    // The title line height for a title font: its bold variant's line height plus the text
    // system's line padding, truncated.
    void updateTitleHeightForFont(const QFont &font);
    // The listing's settings the names are styled with (bold folders, dimmed invisibles…); none:
    // plain names.
    void setServerSettings(std::shared_ptr<const ZKFileServerSettings> settings) { m_settings = std::move(settings); }

    // Where an item's picture comes from (a thumbnail, else its type icon); by default the shared
    // icon cache. The answer may be null (nothing is drawn, nothing is hit).
    using IconSource = std::function<QPixmap(const ZKFileServerItem &, int size)>;
    void setIconSource(IconSource source) { m_iconSource = std::move(source); }
    QPixmap iconForItem(const ZKFileServerItem &item) const;

    // ---- Derived metrics ----
    int iconSelectionBorder() const;
    int roundRectRadius() const;
    int extraIconWidth() const;
    // Left beside the icon, else centred under it.
    ZKTextAlignment alignment() const;
    QRectF zeroIconRect() const;    // the icon area of a cell
    QRectF iconDrawRect(const QRectF &rect) const;
    int numberOfLinesToDraw() const;

    // ---- Geometry ----
    // The size of the text block (origin 0, 0) and the title and info rectangles within it.
    QRectF textRects(QRectF *titleRect, QRectF *infoRect) const;
    QSizeF itemSize() const;
    // The layout rectangles inside a cell rectangle.
    void rectsForRect(const QRectF &rect, QRectF *titleRect, QRectF *infoRect, QRectF *iconRect) const;
    // The tight rectangles of what is drawn for the item (hit tests, the rename editor); empty
    // rectangles for parts not drawn.
    void rectsForItem(const ZKFileServerItem &item, const QRectF &rect, QRectF *iconRect, QRectF *titleRect,
                      QRectF *infoRect) const;

    // ---- Drawing ----
    // `focused`: the view has the keyboard focus (a selected name is highlighted in the active
    // colours). `skipTitle`: the name is being edited in place.
    void drawItem(QPainter *painter, const ZKFileServerItem &item, const QRectF &rect, bool selected, bool dragging,
                  const QWidget *view, bool focused = true, bool skipTitle = false) const;

    // ---- Hit tests of the drawn icon ----
    bool doesRectIntersectIcon(const QRectF &rect, const QRectF &iconRect, const ZKFileServerItem &item) const;
    bool doesPointIntersectIcon(const QPointF &point, const QRectF &iconRect, const ZKFileServerItem &item) const;

    // ---- Text images ----
    std::shared_ptr<ZKStringImager> itemNameTextImager(const ZKFileServerItem &item, const QColor &textColor,
                                                       int lines, bool shadow, bool dragging) const;
    std::shared_ptr<ZKStringImager> itemInfoTextImager(const ZKFileServerItem &item) const;

private:
    // The name's text image with its attributes worked out already.
    std::shared_ptr<ZKStringImager> nameTextImager(const ZKFileServerItem &item, const ZKTextAttributes &attributes,
                                                   const QColor &textColor, int lines, bool shadow, bool dragging) const;

    bool m_drawsIcon = false;
    bool m_drawsTitle = false;
    bool m_drawsItemInfo = false;
    bool m_drawsShadow = false;
    int m_labelPosition = 0;
    int m_iconSize = 0;
    double m_textWidthFraction = 0;
    QFont m_itemInfoFont;
    QColor m_itemInfoColor;
    double m_infoLineHeight = 0;
    int m_titleLineHeight = 0;
    std::shared_ptr<const ZKFileServerSettings> m_settings;
    IconSource m_iconSource;
    // Each item's name image as last made, with what it was made from: a page drawn again reuses
    // it (and the layout it keeps) while the name, its styling and colour stay the same.
    struct MadeName {
        std::weak_ptr<const ZKFileServerItem> item;
        QString name;
        ZKTextAttributes attributes;
        QList<QColor> tags;
        QColor textColor;
        int lines = 0;
        bool shadow = false;
        bool dragging = false;
        std::shared_ptr<ZKStringImager> image;
    };
    mutable QHash<const ZKFileServerItem *, MadeName> m_madeNames;
};
