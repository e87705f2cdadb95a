#pragma once
// A pop-up of text encodings whose items are tagged with their QOStringEncoding numbers (the
// numbers the editor and the preview read), led by "Automatic" (0) when asked for.
// bindToKey() ties it to a user default: an encoding number that is none of the items (or a value
// that is no number) shows the factory entry; choosing stores the item's number.

#include <QComboBox>

class ZKEncodingPopUpButton : public QComboBox {
    Q_OBJECT
public:
    explicit ZKEncodingPopUpButton(QWidget *parent = nullptr);

    // Selects the item of `encoding`; with `defaultEntry` the list starts with "Automatic" (0). An
    // encoding that has no item selects the first one.
    void setEncoding(quint32 encoding, bool defaultEntry);
    quint32 encoding() const;
    // The numbers offered, in order (without the default entry).
    static QList<quint32> encodings();

    static ZKEncodingPopUpButton *bindToKey(QWidget *parent, const QString &key);

private:
    void fill(bool defaultEntry);
    bool m_defaultEntry = false;
    bool m_filled = false;
};
