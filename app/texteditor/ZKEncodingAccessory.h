#pragma once
// The encoding pop-up of the editor's open and save panels, below the panel's own controls (the
// panels are Qt's own dialogs, not the desktop's, so that they can hold it). Its choice is read
// back as encoding(): 0 in an open panel means "detect it". Main thread.

#include "QOStringEncoding.h"

#include <QWidget>

class QComboBox;
class QFileDialog;

class ZKEncodingAccessory : public QWidget {
    Q_OBJECT
public:
    // Adds the pop-up to the panel (which must not be a native dialog), `encoding` chosen.
    // `forWriting` false adds the "Automatic" choice first.
    static ZKEncodingAccessory *addToPanel(QFileDialog *panel, QOStringEncoding encoding, bool forWriting = true);
    QOStringEncoding encoding() const;
    QComboBox *popUp() const { return m_popUp; }

private:
    ZKEncodingAccessory(QOStringEncoding encoding, bool forWriting, QWidget *parent);
    QComboBox *m_popUp;
};
