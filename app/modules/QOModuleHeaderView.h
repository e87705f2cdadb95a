#pragma once
// The strip at the top of a module pane: a settings button on the left, a close button on the
// right, and between them the title button the pane adds (the module's name, whose menu switches
// the module). Both buttons fade in while the pointer is over the strip and out when it leaves.
// The strip shows the open hand where it can be grabbed (not over the title) and the pointing hand
// over its buttons; no cursor at all while the close button is hidden. A press followed by a move
// of more than 15 px starts the pane's drag, unless the pane's record locks the module.
//
// Background: a solid colour (drawsBackground, the colour the pane takes from the module's list,
// text or terminal view) or, for a module whose list is a source list (selectionHighlightStyle 1)
// and for modules that give no colour, the palette's window colour. The button images and the
// title colour follow the background's brightness (the BT.601 luma of its 0-255 components): over
// 90 dark images (black, 57% opaque) and a title of white 0.15, else light images (white, 57%) and
// a title of white 0.87. Over the window colour: light images on a dark palette, dark ones
// otherwise, the title in the palette's text colour. With the user default "QOUseSystemColors" on
// the buttons keep the style's images as they are.
//
// The header knows its pane only through QOModuleHeaderDelegate. Main thread only.

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QMouseEvent>
#include <QToolButton>
#include <QWidget>

#include <memory>

class QGraphicsOpacityEffect;

inline const QString kQOUseSystemColors = QStringLiteral("QOUseSystemColors");

class QOModuleHeaderDelegate {
public:
    virtual ~QOModuleHeaderDelegate() = default;
    // The settings button was pressed.
    virtual void showModulePreferences(QWidget *sender) = 0;
    // The close button was pressed.
    virtual void removeModule() = 0;
    // The header was dragged beyond the slop (the press's event).
    virtual void startDraggingSessionWithEvent(const QMouseEvent &event) = 0;
    // Whether the pane's record locks the module in place.
    virtual bool locksModule() const = 0;
    // The pointer left the header.
    virtual void headerExited() {}
};

class QOModuleHeaderView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDragSlop = 15;
    static constexpr double kBrightnessThreshold = 90;
    static constexpr double kTintAlpha = 0.57;
    static constexpr double kDarkTitleWhite = 0.15;
    static constexpr double kLightTitleWhite = 0.87;
    static constexpr qint64 kSourceListStyle = 1;

    explicit QOModuleHeaderView(QWidget *parent = nullptr);
    ~QOModuleHeaderView() override;

    void setDelegate(QOModuleHeaderDelegate *delegate) { m_delegate = delegate; }
    void clearDelegate() { m_delegate = nullptr; }

    QToolButton *preferencesButton() const { return m_preferencesButton; }
    QToolButton *closeButton() const { return m_closeButton; }
    // The title button (made by the pane), placed between the two buttons; a new one replaces the old.
    QToolButton *titleButton() const { return m_titleButton; }
    void setTitleButton(QToolButton *button);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    qint64 selectionHighlightStyle() const { return m_selectionHighlightStyle; }
    // Also sets drawsBackground: YES exactly when the style is not the source list.
    void setSelectionHighlightStyle(qint64 style);
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    // The brightness of a colour by BT.601 luma, 0 to 255.
    static double brightness(const QColor &color);
    // Recolours the button images and the title for the present background.
    void applyCustomButtonImages();
    // What applyCustomButtonImages chose: the buttons' tint (invalid: the style's own images) and
    // the title's colour.
    QColor buttonTint() const { return m_tint; }
    QColor titleColor() const { return m_titleColor; }
    // Whether the buttons are shown (faded in) or on their way there.
    bool buttonsShown() const { return m_buttonsShown; }
    // The cursor the strip shows at a point (Qt::ArrowCursor: none of its own).
    Qt::CursorShape cursorAt(const QPoint &point) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fadeButtons(bool in);
    void updateCursor(const QPoint &point);
    QIcon tinted(const QIcon &icon) const;

    QOModuleHeaderDelegate *m_delegate = nullptr;
    QToolButton *m_preferencesButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QPointer<QToolButton> m_titleButton;
    QGraphicsOpacityEffect *m_preferencesOpacity = nullptr;
    QGraphicsOpacityEffect *m_closeOpacity = nullptr;
    QColor m_backgroundColor = Qt::transparent;
    bool m_drawsBackground = false;
    qint64 m_selectionHighlightStyle = kSourceListStyle;
    bool m_collapsed = false;
    bool m_buttonsShown = false;
    bool m_fadedOut = false;   // the buttons are hidden because they faded out
    QColor m_tint;
    QColor m_titleColor;
    std::unique_ptr<QMouseEvent> m_press;
    bool m_dragStarted = false;
};
