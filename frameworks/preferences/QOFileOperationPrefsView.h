#pragma once
// The File Operation sub-pane: what a copy, move, sync or delete does when an item fails without
// asking ("ZKFileOpErrorAutoResponseType": 1 skips the item, 2 stops the operation). Questions
// about names and passwords are still asked. Any other stored value shows neither choice.

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;

inline const QString kZKFileOpErrorAutoResponseType = QStringLiteral("ZKFileOpErrorAutoResponseType");

class QOFileOperationPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit QOFileOperationPrefsView(QWidget *parent = nullptr);

    QAbstractButton *skipButton() const;
    QAbstractButton *stopButton() const;
    // Shows the explanation under the sender, or hides it when it is shown.
    void showInfo();
    QLabel *infoPopover() const { return m_info; }

private:
    QButtonGroup *m_group = nullptr;
    QLabel *m_info = nullptr;
};
