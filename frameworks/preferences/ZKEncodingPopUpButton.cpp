/*
 * Offers a fixed list of text encodings, cut down to those that have a name here, with the
 * encoding number as each item's data. Selecting goes through setEncoding(), which first makes
 * sure the right list is filled and then looks the number up. A bound pop-up runs in a circle: a
 * choice is stored, and the key's observer shows the stored value again.
 */
#include "ZKEncodingPopUpButton.h"

#include "QOStringEncoding.h"
#include "ZKPrefsBinding.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>

QList<quint32> ZKEncodingPopUpButton::encodings()
{
    static const QList<quint32> list = [] {
        QList<quint32> out = {QOUTF8StringEncoding,
                              QOUnicodeStringEncoding,
                              QOUTF16BigEndianStringEncoding,
                              QOUTF16LittleEndianStringEncoding,
                              QOASCIIStringEncoding,
                              QOISOLatin1StringEncoding,
                              QOWindowsCP1252StringEncoding,
                              QOShiftJISStringEncoding,
                              QOJapaneseEUCStringEncoding,
                              QOISO2022JPStringEncoding};
        for (const QOScriptEncoding script : {QOScript::EUCCN, QOScript::Big5, QOScript::EUCKR})
            out << QOStringEncodingFromScriptEncoding(script);
        // Only what this system can decode.
        out.removeIf([](quint32 e) { return QOStringEncodingName(e) == nullptr; });
        return out;
    }();
    return list;
}

ZKEncodingPopUpButton::ZKEncodingPopUpButton(QWidget *parent) : QComboBox(parent) {}

void ZKEncodingPopUpButton::fill(bool defaultEntry)
{
    // setEncoding() comes here each time, so an unchanged list is kept. m_filled is needed because
    // m_defaultEntry starts as false, and a first fill(false) would otherwise leave the list
    // empty.
    if (m_filled && defaultEntry == m_defaultEntry)
        return;
    const QSignalBlocker quiet(this);
    clear();
    if (defaultEntry)
        addItem(QCoreApplication::translate("preferencesUI", "Automatic"), quint32(0));
    for (const quint32 e : encodings())
        addItem(QString::fromLatin1(QOStringEncodingName(e)), e);
    m_defaultEntry = defaultEntry;
    m_filled = true;
}

void ZKEncodingPopUpButton::setEncoding(quint32 encoding, bool defaultEntry)
{
    fill(defaultEntry);
    const QSignalBlocker quiet(this);
    const int row = findData(encoding);
    // findData() gives -1 for an unknown number, which would leave the pop-up blank; row 0 is
    // taken instead.
    setCurrentIndex(row >= 0 ? row : 0);
}

quint32 ZKEncodingPopUpButton::encoding() const
{
    // With no current item the data is invalid and reads as 0, the same number as "Automatic".
    return currentData().toUInt();
}

ZKEncodingPopUpButton *ZKEncodingPopUpButton::bindToKey(QWidget *parent, const QString &key)
{
    auto *popUp = new ZKEncodingPopUpButton(parent);
    popUp->setObjectName(key);
    auto show = [popUp, key](const QVariant &) {
        // Accepts whole numbers that fit 32 bits: 4.5 fails because it differs from 4, and -1 and
        // 4294967296 are out of range. The casts to quint32 below would otherwise wrap such
        // numbers.
        const QVariant value = ZKPrefsBinding::shownValue(key, [](const QVariant &v) {
            return ZKPrefsBinding::isNumber(v) && v.toDouble() == double(v.toLongLong()) && v.toLongLong() >= 0
                   && v.toLongLong() <= 0xFFFFFFFFLL;
        });
        // This comes before the findData() test because it also fills the list that the test
        // searches.
        popUp->setEncoding(quint32(value.toLongLong()), true);
        // A number that is none of the items shows the factory entry.
        if (popUp->findData(quint32(value.toLongLong())) < 0)
            popUp->setEncoding(ZKUserDefaults::standardUserDefaults().registeredDefaults().value(key).toUInt(), true);
    };
    show({});
    // activated is sent for the person's choice only, so selecting an item in show() does not
    // write the key back.
    connect(popUp, &QComboBox::activated, popUp, [popUp, key](int row) {
        ZKUserDefaults::standardUserDefaults().setInteger(key, popUp->itemData(row).toLongLong());
    });
    ZKUserDefaults::standardUserDefaults().observeKey(popUp, key, show);
    return popUp;
}
