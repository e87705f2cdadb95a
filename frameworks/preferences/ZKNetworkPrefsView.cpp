/*
 * Builds a one-row form around an integer field for "smbRefreshInterval", created with the limits
 * 1 and 60.
 */
#include "ZKNetworkPrefsView.h"

#include "ZKPrefsBinding.h"

#include <QFormLayout>
#include <QSpinBox>

ZKNetworkPrefsView::ZKNetworkPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("networkView"));
    auto *form = new QFormLayout(this);
    QSpinBox *interval = ZKPrefsBinding::integerField(this, QStringLiteral("smbRefreshInterval"), 1, 60);
    interval->setSuffix(tr(" min"));
    form->addRow(tr("Look for Windows servers every:"), interval);
    // At least 440 wide: a hint of 300 gives 440, one of 500 stays 500.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}
