#pragma once
// What a window that holds module shelves offers the module panes and the module drag code: the
// browser window's shelves (ZKShelvesController) and, later, the Get Info inspector adopt it.
//
// Shelf edges (Edge) use the rectangle-edge numbering: 0 left, 1 bottom, 2 right, 3 top, -1 none.
// targetFrame is in the window content's coordinates with y growing upward (QOGeometry's
// convention): origin at the content's bottom-left corner.

#include "QOPluginHost.h"

#include <QImage>
#include <QRectF>

class QWidget;
class QOModuleViewController;

inline const QString kQOModuleDragStarted = QStringLiteral("QOModuleDragStarted");
inline const QString kQOModuleDragEnded = QStringLiteral("QOModuleDragEnded");

class QOModulesController : public QOPluginHostDelegate {
public:
    enum Edge : qint64 { EdgeNone = -1, EdgeLeft = 0, EdgeBottom = 1, EdgeRight = 2, EdgeTop = 3 };

    virtual ~QOModulesController() = default;

    // A pane's frame or its modules changed: the shelves' layout is saved a little later.
    virtual void saveModulesConfiguration() = 0;
    // The browser area between the open shelves, where module drags aim.
    virtual QRectF targetFrame() const = 0;
    virtual QWidget *window() const = 0;
    virtual QImage draggingImage() const = 0;
    virtual void setDraggingImage(const QImage &image) = 0;
    // The edge a module drag aims at, and the shelf that drag opened (closed again when it leaves).
    virtual Edge affectedEdge() const = 0;
    virtual void setAffectedEdge(Edge edge) = 0;
    virtual Edge uncollapsedEdge() const = 0;
    virtual void setUncollapsedEdge(Edge edge) = 0;
    // Panes came or went: the window's toolbar brings its items in step.
    virtual void validateVisibleItems() {}
    // Every module pane of the window.
    virtual QList<QOModuleViewController *> allModulePanes() const { return {}; }

    // The modules controller of the window a widget is in (its document), or nullptr.
    static QOModulesController *forWidget(const QWidget *widget);
};
