#pragma once
// The view of one terminal session: paints the visible rows of the session's screen (glyphs placed
// by column), scrolls through the scrollback, selects by cells, words or lines, and turns keys,
// input-method text, pastes and drops into input for its delegate (the controller).
//
// Ctrl+C and the other control keys belong to the shell, so copy is Ctrl+Shift+C and paste is
// Ctrl+Shift+V or Shift+Insert; every key the view sends is claimed before window shortcuts can
// take it. Selecting copies at once when copy-on-select is on (also to the X11 selection), and a
// middle click pastes the X11 selection. Ctrl+click opens a web or mail address.
//
// Its settings apply by name (setProperty) with the keys of the terminal settings record.

#include "ScreenRuns.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QRawFont>

class TerminalViewDelegate;
struct ScreenChange;
class WeakTargetTimer;
class QMenu;

class TerminalMacView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(bool useOptionAsMeta READ useOptionAsMeta WRITE setUseOptionAsMeta)
    Q_PROPERTY(bool deleteSendsControlH READ deleteSendsControlH WRITE setDeleteSendsControlH)
    Q_PROPERTY(bool doCopyOnSelect READ doCopyOnSelect WRITE setDoCopyOnSelect)
    Q_PROPERTY(bool middleClickPaste READ middleClickPaste WRITE setMiddleClickPaste)
    Q_PROPERTY(QFont font READ terminalFont WRITE setTerminalFont)
    Q_PROPERTY(bool shouldAntiAlias READ shouldAntiAlias WRITE setShouldAntiAlias)
    Q_PROPERTY(QColor foregroundColor READ foregroundColor WRITE setForegroundColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor cursorColor READ cursorColor WRITE setCursorColor)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor)
    Q_PROPERTY(int cursorShape READ cursorShape WRITE setCursorShape)
public:
    enum CursorShape { BlockCursor = 0, UnderlineCursor = 1, BarCursor = 2 };
    enum class SelectionUnit { Cells, Words, Lines };

    explicit TerminalMacView(QWidget *parent = nullptr);
    ~TerminalMacView() override;

    // The 11 keys of the terminal settings record that the view takes by name.
    static QStringList observedKeys();

    void setTerminalDelegate(TerminalViewDelegate *delegate);
    TerminalViewDelegate *terminalDelegate() const { return m_delegate; }

    bool useOptionAsMeta() const { return m_useOptionAsMeta; }
    void setUseOptionAsMeta(bool on) { m_useOptionAsMeta = on; }
    bool deleteSendsControlH() const { return m_deleteSendsControlH; }
    void setDeleteSendsControlH(bool on) { m_deleteSendsControlH = on; }
    bool doCopyOnSelect() const { return m_doCopyOnSelect; }
    void setDoCopyOnSelect(bool on) { m_doCopyOnSelect = on; }
    bool middleClickPaste() const { return m_middleClickPaste; }
    void setMiddleClickPaste(bool on) { m_middleClickPaste = on; }
    QFont terminalFont() const { return m_font; }
    // A missing or proportional face falls back to the system's fixed font at the same size.
    void setTerminalFont(const QFont &font);
    QFont boldTerminalFont() const { return m_boldFont; }
    // Whether bold text has a face of its own (else it is drawn twice, 1 px apart).
    bool hasBoldFace() const { return m_hasBoldFace; }
    bool shouldAntiAlias() const { return m_shouldAntiAlias; }
    void setShouldAntiAlias(bool on);
    QColor foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor cursorColor() const { return m_cursorColor; }
    void setCursorColor(const QColor &color);
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor &color);
    int cursorShape() const { return m_cursorShape; }
    void setCursorShape(int shape);
    bool cursorHidden() const { return m_cursorHidden; }
    void setCursorHidden(bool hidden);

    // Grid and scrolling.
    QSizeF glyphSize() const { return {m_cellWidth, m_lineHeight}; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    void recalculateGridSize();
    bool isScrolledNearBottom() const;
    void scrollToBottom();
    // The grid row shown at the top (negative: in the scrollback).
    int topRow() const;
    // Scrolls the given number of rows towards the scrollback (negative: towards the bottom).
    void scrollBack(int rows);
    // Told by the controller after the screen changed.
    void screenDidChange(const ScreenChange &change);
    // Where a grid cell is painted, in viewport coordinates.
    QRectF cellRect(int column, int gridRow) const;
    QColor colorForIndex(uint8_t index) const;
    QColor resolve(const term::CellColor &color) const;

    // Selection, anchored to lines so that it stays on its text while the screen scrolls.
    bool hasSelection() const;
    QString selectedText() const;
    void selectAbsolute(term::AbsoluteLoc from, term::AbsoluteLoc to);
    void clearSelection();
    void selectAll();
    // The selection's ends in order; false when there is none.
    bool selectionRange(term::AbsoluteLoc &start, term::AbsoluteLoc &end) const;

    // Edit actions.
    void copy();
    void paste();
    void pasteSelection();
    void pasteText(const QString &text);
    // Sends a dropped file's path to the shell, quoted as one word (nothing is run).
    void dropPath(const QString &path);
    QString urlAt(const QPoint &viewportPos) const;
    // Selects and shows the next match of the text (case ignored) after the selection, or the one
    // before it; the search wraps around once. False when there is none.
    bool findText(const QString &text, bool backwards);
    // A stored line as text, with the cell each character of it comes from.
    QString lineText(uint64_t line, QList<int64_t> &cellOf) const;

    // The blink timer's action: the cursor blinks in the active window unless a key was just pressed.
    void updateBlink();
    // The cursor's opacity now (0 or 1).
    double cursorAlpha() const { return m_cursorAlpha; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    void findRequested();
    // The context menu is about to show: its owner may add items.
    void contextMenuRequested(QMenu *menu);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What a key press sends, if anything; with send false only answers whether it would.
    bool handleKey(QKeyEvent *event, bool send);
    void afterInput();
    void updateScrollRange();
    int minimumTopRow() const;
    term::AbsoluteLoc absoluteLocAt(const QPointF &viewportPos, bool roundToNearest) const;
    void extendSelectionTo(const QPointF &viewportPos);
    void selectionChanged();
    void paintRow(QPainter &painter, int gridRow, qreal y, const term::RowRuns &row, const term::Context &context,
                  const term::AbsoluteLoc &selStart, const term::AbsoluteLoc &selEnd, bool selected);
    void drawText(QPainter &painter, const term::RowRuns &row, const term::CellRun &run, qreal y);
    void drawCombined(QPainter &painter, char32_t combined, const QRawFont &raw, QPointF at, bool doubleStrike);
    QRectF cursorRect() const;
    void updateCursorCell();
    const term::Context *screen() const;
    TerminalViewDelegate *liveDelegate() const;

    TerminalViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QFont m_font;
    QFont m_boldFont;
    QRawFont m_rawFont;
    QRawFont m_rawBoldFont;
    bool m_hasBoldFace = true;
    qreal m_cellWidth = 8;
    qreal m_lineHeight = 16;
    qreal m_ascent = 12;
    qreal m_insetX = 2;
    qreal m_insetY = 2;
    int m_columns = 2;
    int m_rows = 2;
    QColor m_foregroundColor = Qt::white;
    QColor m_backgroundColor = Qt::black;
    QColor m_cursorColor = Qt::white;
    QColor m_selectionColor;
    int m_cursorShape = BlockCursor;
    bool m_cursorHidden = false;
    bool m_shouldAntiAlias = true;
    bool m_useOptionAsMeta = false;
    bool m_deleteSendsControlH = false;
    bool m_doCopyOnSelect = false;
    bool m_middleClickPaste = false;
    // Scrolled to the bottom, or else held on the line shown at the top.
    bool m_atBottom = true;
    term::AbsoluteLoc m_topAnchor;
    int m_alternateScreen = 0;
    bool m_settingScroll = false;
    // The selection: anchor and moving end, in absolute line locations.
    bool m_selecting = false;
    bool m_hasSelection = false;
    SelectionUnit m_selectionUnit = SelectionUnit::Cells;
    term::AbsoluteLoc m_selAnchor;
    term::AbsoluteLoc m_selAnchorEnd;
    term::AbsoluteLoc m_selMoving;
    QElapsedTimer m_lastDoubleClick;
    QString m_preedit;
    WeakTargetTimer *m_blinkTimer = nullptr;
    QElapsedTimer m_sinceKeyPress;
    double m_cursorAlpha = 1.0;
    bool m_blinkPhaseOn = true;
    QRectF m_paintedCursor;
};
