/*
 * Binds two radio buttons and a check box to stored preferences and keeps a hidden explanation
 * below them. The binding helpers get the key and the values, so nothing here reads or writes a
 * setting itself. The constructor builds everything once; afterwards showInfo only switches the
 * explanation on and off.
 */
#include "QOFileOperationPrefsView.h"

#include "ZKPrefsBinding.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

QOFileOperationPrefsView::QOFileOperationPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fileOperationView"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    title->addWidget(new QLabel(tr("When an item cannot be copied, moved or deleted:"), this));
    auto *info = new QToolButton(this);
    info->setObjectName(QStringLiteral("infoButton"));
    info->setText(QStringLiteral("?"));
    connect(info, &QToolButton::clicked, this, &QOFileOperationPrefsView::showInfo);
    title->addWidget(info);
    title->addStretch(1);
    layout->addLayout(title);
    m_group = ZKPrefsBinding::radioGroup(this, kZKFileOpErrorAutoResponseType,
                                         {{tr("Skip the item and go on"), qint64(1)}, {tr("Stop the operation"), qint64(2)}});
    for (QAbstractButton *button : m_group->buttons())
        layout->addWidget(button);
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("FileOperationsWindowHidesPrefKey"),
                                               tr("Hide the Progress window while Ombrix is in the background")));
    m_info = new QLabel(tr("Ombrix answers errors about single items this way without asking. It still asks "
                           "when a name is taken or a password is needed."),
                        this);
    m_info->setObjectName(QStringLiteral("infoPopover"));
    m_info->setWordWrap(true);
    m_info->hide();
    layout->addWidget(m_info);
    layout->addStretch(1);
    // The explanation is hidden at this point, so the layout's size hint leaves it out. Twice its
    // own hinted height is added as room for the wrapped text, because a fixed size cannot grow
    // when it is shown.
    setFixedSize(QSize(440, sizeHint().height() + m_info->sizeHint().height() * 2));
}

QAbstractButton *QOFileOperationPrefsView::skipButton() const
{
    // The lookup goes by button id, 0 for the first choice and 1 for the second, not by the stored
    // values 1 and 2.
    return m_group->button(0);
}

QAbstractButton *QOFileOperationPrefsView::stopButton() const
{
    return m_group->button(1);
}

void QOFileOperationPrefsView::showInfo()
{
    // isHidden reads the label's own flag, so the switch also works while the pane itself is not
    // on screen.
    m_info->setHidden(!m_info->isHidden());
}
