#pragma once
// The colour editor window: a table of ZKColorStore's numbered entries with their swatches; under
// it a colour editor (an embedded colour chooser) or, for a gradient, two colour wells with the
// preview; and a button that restores the selected entry's colour ("Restore Default") or, with
// nothing selected or Alt held, every entry's ("Restore All Defaults"). Each edit is written to
// the store at once; choosing an entry writes nothing. One window at a time; it closes when the
// system colours come on ("QOUseSystemColors"). Main thread only.

#include "ZKColorEditorItem.h"

#include <QList>
#include <QWidget>

class QColorDialog;
class QLabel;
class QListWidget;
class QPushButton;

class ZKGradientEditor : public QWidget {
    Q_OBJECT
public:
    // Brings the open window forward, else makes and shows one; answers it.
    static ZKGradientEditor *show();
    static ZKGradientEditor *current();

    QListWidget *table() const { return m_table; }
    QColorDialog *colorEditor() const { return m_colorEditor; }
    QWidget *gradientEditor() const { return m_gradientEditor; }
    QPushButton *restoreButton() const { return m_restore; }
    const QList<ZKColorEditorItem> &items() const { return m_items; }
    // -1 while nothing is selected.
    int selectedIndex() const;
    void setSelectedIndex(int index);
    // What the gradient wells do when a colour is chosen in them.
    void editGradient(const QColor &start, const QColor &end);
    void restoreDefault(bool all);

private:
    ZKGradientEditor();
    ~ZKGradientEditor() override;
    void updateEditor();
    void refreshRow(int row);
    void chooseWellColor(bool start);

    QListWidget *m_table = nullptr;
    QColorDialog *m_colorEditor = nullptr;
    QWidget *m_gradientEditor = nullptr;
    QPushButton *m_startWell = nullptr;
    QPushButton *m_endWell = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_restore = nullptr;
    QList<ZKColorEditorItem> m_items;
    bool m_updating = false;   // the editors are being filled: not an edit
};
