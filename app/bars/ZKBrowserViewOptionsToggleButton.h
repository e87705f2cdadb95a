#pragma once
// The mode switch of the view-options panel: a two-state button that shows its title (state off)
// or its alternate title (state on) over a gradient, with a small drawn switch beside it whose
// knob sits left (off) or right (on). Disabled, it draws the off switch in lighter greys.
//
// Its tool tip names the mode a click leads to: "Click for "<title>" mode" when on, with the
// alternate title when off; "Disabled for the current view" while disabled. With system colours
// ("QOUseSystemColors") the background is the window-header gradient and the frame the palette's
// grid colour, else a grey gradient and a light grey frame; the panel asks for a redraw when that
// setting changes. Main thread only.

#include <QAbstractButton>
#include <QImage>

class ZKBrowserViewOptionsToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ZKBrowserViewOptionsToggleButton(QWidget *parent = nullptr);

    QString alternateTitle() const { return m_alternateTitle; }
    void setAlternateTitle(const QString &title);

    // The switch's size in points and its place in the button: centred, then 12 points right.
    static QSize buttonSize() { return {18, 12}; }
    QRect buttonRect() const;
    // The three switch images, made on first use and kept.
    const QImage &buttonImage();
    const QImage &onButtonImage();
    const QImage &disabledButtonImage();
    // A new switch image (a template: black, the alpha counts) at the device pixel ratio.
    static QImage createButtonImage(bool on, bool enabled, qreal devicePixelRatio = 1);
    QString toolTipText() const;
    static bool usesSystemColors();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_alternateTitle;
    QImage m_buttonImage;
    QImage m_onButtonImage;
    QImage m_disabledButtonImage;
};
