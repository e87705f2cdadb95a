#pragma once
// The Labels sub-pane: how the views draw labels ("QOLabelsDisplayMode": 0 a plate with dots for
// the other labels, 1 dots only, 2 the plate only) and a shade for each of the seven label colours,
// for light and for dark surroundings apart ("QOLabelColors").
//
// Each colour has a well (showing the colour as the views draw it) and a slider from −10 to 10 for
// each surroundings. A light control's tag is the label number (1–7), a dark one's the label number
// plus 10. Moving a slider stores slider / 10 in its element (0 light, 1 dark) of the label's entry
// { "<label>": [light, dark] }, the other values kept. A stored entry that is short, or holds text,
// reads as 0 there; values beyond ±1 read as ±1. Restore Default removes both keys.

#include <QMap>
#include <QWidget>

class QButtonGroup;
class QPushButton;
class QSlider;
class QLabel;

inline const QString kQOPrefsLabelsDisplayMode = QStringLiteral("QOLabelsDisplayMode");
inline const QString kQOPrefsLabelColors = QStringLiteral("QOLabelColors");

class QOLabelsPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit QOLabelsPrefsView(QWidget *parent = nullptr);

    QButtonGroup *modeButtons() const { return m_modes; }
    // The slider and the well of a tag (label, or label + 10 for dark surroundings), or null.
    QSlider *slider(int tag) const { return m_sliders.value(tag); }
    QLabel *colorWell(int tag) const { return m_wells.value(tag); }
    QColor wellColor(int tag) const;
    QPushButton *restoreButton() const { return m_restore; }

    void changeColor(QSlider *slider);
    void restoreDefault();
    void updateColorWells();
    void updateSliders();

private:
    QButtonGroup *m_modes = nullptr;
    QMap<int, QSlider *> m_sliders;
    QMap<int, QLabel *> m_wells;
    QPushButton *m_restore = nullptr;
};
