#include "ZKDesktopPrefsView.h"

#include "ZKPrefsBinding.h"

#include <QDoubleSpinBox>
#include <QFormLayout>

ZKDesktopPrefsView::ZKDesktopPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopView"));
    auto *form = new QFormLayout(this);
    form->addRow(tr("Space between desktop icons:"),
                 ZKPrefsBinding::doubleField(this, QStringLiteral("desktopGridFraction"), 0.0, 1.0, 0.01));
    form->addRow(tr("A folder opened on the desktop opens:"),
                 ZKPrefsBinding::popUp(this, QStringLiteral("kDesktopOpenFolderBehavior"),
                                       {{tr("In a browser window"), qint64(0)}, {tr("In a new tab"), qint64(1)}}));
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}
