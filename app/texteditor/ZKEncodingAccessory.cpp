/*
 * Builds a labelled pop-up from ZKTextCodec::choices(), keeps each encoding as its item's data and
 * hands the current one back through encoding().
 */
#include "ZKEncodingAccessory.h"

#include "ZKTextCodec.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

ZKEncodingAccessory::ZKEncodingAccessory(QOStringEncoding encoding, bool forWriting, QWidget *parent)
    : QWidget(parent), m_popUp(new QComboBox(this))
{
    setObjectName(QStringLiteral("ZKEncodingAccessory"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("Text encoding:"), this);
    label->setBuddy(m_popUp);
    row->addWidget(label);
    row->addWidget(m_popUp, 1);
    if (!forWriting)
        m_popUp->addItem(tr("Automatic"), 0u);
    for (const ZKTextCodec::Choice &c : ZKTextCodec::choices())
        m_popUp->addItem(c.name, c.encoding);
    // An encoding outside the standard choices gets an item of its own, so that it can be selected
    // below.
    if (encoding != 0 && m_popUp->findData(encoding) < 0)
        m_popUp->addItem(ZKTextCodec::displayName(encoding), encoding);
    // findData() answers -1 when nothing matches. For writing with encoding 0 there is no
    // Automatic item, so max(0, -1) selects the first choice, UTF-8.
    m_popUp->setCurrentIndex(std::max(0, m_popUp->findData(encoding)));
}

ZKEncodingAccessory *ZKEncodingAccessory::addToPanel(QFileDialog *panel, QOStringEncoding encoding, bool forWriting)
{
    auto *accessory = new ZKEncodingAccessory(encoding, forWriting, panel);
    // rowCount() is the first row past the existing ones. Without a grid layout the accessory
    // still belongs to the panel but is not placed in it.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    return accessory;
}

QOStringEncoding ZKEncodingAccessory::encoding() const { return m_popUp->currentData().toUInt(); }
