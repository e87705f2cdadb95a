/*
 * Builds the format pop-up and the check boxes, and ties them to the user defaults. The pop-up
 * carries format numbers as item data, so its rows and the stored numbers are matched by value,
 * not by position. A choice in it writes the number, and an observer passes changes of the key to
 * showFormat, which selects the row without signalling. The check boxes get their binding from
 * ZKPrefsBinding and are kept with their keys for lookup.
 */
#include "ZKCompressionPrefsView.h"

#include "ZKPrefsBinding.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

ZKCompressionPrefsView::ZKCompressionPrefsView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("compressionView"));
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    auto *layout = new QVBoxLayout(this);

    auto *compressing = new QGroupBox(tr("Compressing"), this);
    auto *form = new QFormLayout(compressing);
    m_format = new QComboBox(compressing);
    m_format->setObjectName(QStringLiteral("formatPopUp"));
    // The numbers of the formats, as the Compress with Format menu lists them.
    m_format->addItem(QStringLiteral("ZIP"), 1);
    m_format->addItem(tr("ZIP with Password"), 2);
    m_format->addItem(QStringLiteral("7-ZIP"), 3);
    m_format->addItem(QStringLiteral("XAR"), 4);
    const QStringList kinds = {tr("Uncompressed"), tr("GZIP Compressed"), tr("BZIP2 Compressed"), tr("UNIX Compressed"),
                               tr("XZ Compressed")};
    // Numbers 5 to 19 come from three containers times five kinds, counted in loop order: TAR
    // takes 5–9, PAX 10–14 and CPIO 15–19, so PAX with GZIP is 11. Reordering either list would
    // give stored numbers another meaning, and a longer list would also need the upper bound in
    // shownFormat raised.
    int number = 5;
    for (const QString &container : {QStringLiteral("TAR"), QStringLiteral("PAX"), QStringLiteral("CPIO")})
        for (const QString &kind : kinds)
            m_format->addItem(QStringLiteral("%1 (%2)").arg(container, kind), number++);
    form->addRow(tr("Default format:"), m_format);

    auto addCheckBox = [&](QLayout *into, const QString &key, const QString &title) {
        // A click writes; a change of the key from elsewhere only shows.
        QCheckBox *box = ZKPrefsBinding::checkBox(this, key, title);
        into->addWidget(box);
        m_checkBoxes << std::pair{key, box};
    };
    auto *compressingBoxes = new QVBoxLayout;
    form->addRow(compressingBoxes);
    addCheckBox(compressingBoxes, kZKPrefsCompressInSameDirectory, tr("Put the archive beside the compressed items"));
    addCheckBox(compressingBoxes, kZKPrefsRevealCompressedItems, tr("Reveal the archive when done"));
    layout->addWidget(compressing);

    auto *expanding = new QGroupBox(tr("Expanding"), this);
    auto *expandingBoxes = new QVBoxLayout(expanding);
    addCheckBox(expandingBoxes, kZKPrefsDecompressWithOmbrix, tr("Expand archives in Ombrix when they are opened"));
    addCheckBox(expandingBoxes, kZKPrefsDecompressInSameDirectory, tr("Put the expanded items beside the archive"));
    addCheckBox(expandingBoxes, kZKPrefsRevealExpandedItems, tr("Reveal the expanded items when done"));
    layout->addWidget(expanding);
    layout->addStretch(1);

    showFormat(defaults.objectForKey(kZKPrefsDefaultCompressionFormat));
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so showing a
    // stored value doesn't write it back. A value shown as ZIP because it was out of range
    // therefore stays as stored until the user picks a format.
    connect(m_format, &QComboBox::activated, this, [this](int row) {
        ZKUserDefaults::standardUserDefaults().setInteger(kZKPrefsDefaultCompressionFormat, m_format->itemData(row).toInt());
    });
    defaults.observeKey(this, kZKPrefsDefaultCompressionFormat, [this](const QVariant &value) { showFormat(value); });
    // The size hint covers what the layout holds at this moment, so controls have to be added
    // before this.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}

QCheckBox *ZKCompressionPrefsView::checkBox(const QString &key) const
{
    for (const auto &[k, box] : m_checkBoxes)
        if (k == key)
            return box;
    return nullptr;
}

// Text is turned down even when it spells a number: the string "7" gives 1, the number 7 gives 7
// and the number 20 gives 1. An unset value fails the conversion and gives 1 too. The range is
// checked on the 64-bit value, before narrowing to int could wrap a huge number into it.
int ZKCompressionPrefsView::shownFormat(const QVariant &stored)
{
    const bool number = stored.typeId() != QMetaType::QString && stored.typeId() != QMetaType::QByteArray;
    bool ok = false;
    const qlonglong format = number ? stored.toLongLong(&ok) : 0;
    return ok && format >= 1 && format <= 19 ? int(format) : 1;
}

void ZKCompressionPrefsView::showFormat(const QVariant &stored)
{
    const QSignalBlocker quiet(m_format);
    // The lookup finds a row because shownFormat stays within 1–19 and the constructor adds an
    // item for each of those numbers.
    m_format->setCurrentIndex(m_format->findData(shownFormat(stored)));
}
