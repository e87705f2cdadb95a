#pragma once
// The File Comparison sub-pane: the tool Compare starts with the two items. The pop-up offers the
// tools of ZKFileComparisonPrefsModel (a stored tool that is not there now shows greyed and stays
// selected) and "Choose…" (tag 747), which asks for a program; a chosen file that is no executable
// beeps and changes nothing. Opening the pane writes nothing.

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;

class ZKFileComparisonPrefsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChooseTag = 747;

    explicit ZKFileComparisonPrefsView(QWidget *parent = nullptr);

    // What "Choose…" asks, starting at the stored tool or home: the chosen path, "" when cancelled.
    using Chooser = std::function<QString(QWidget *window, const QString &start)>;
    static void setChooser(Chooser chooser);

    QComboBox *toolPopUp() const { return m_tool; }
    QLabel *toolPathField() const { return m_path; }
    void buildToolPopUp();

private:
    void selectDiffToolAction(int row);
    QComboBox *m_tool = nullptr;
    QLabel *m_path = nullptr;
};
