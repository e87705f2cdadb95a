#pragma once
// ZKChecksumWindowController: the sheet that shows the digests of a ZKChecksumModel: a table of
// names and digests in the rows' colours, the field for a published checksum, the digest's name,
// a busy indicator while the model works, Copy, Compare with File… and Close. A checksum file
// dropped on it is compared as Compare with File… does.
//
// It is window-modal on the browser window it is given; with none it is a window of its own.
// It deletes itself when it closes; closing drops the items still being read.

#include "ZKDigester.h"
#include "ZKFileDesc.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class ZKChecksumModel;

class ZKChecksumWindowController : public QDialog {
    Q_OBJECT

public:
    // A sheet over the items on `window` (null: a free window), shown at once.
    static ZKChecksumWindowController *showChecksumType(ZKDigester::Type type, int length, const ZKFileDescList &descs,
                                                        QWidget *window);

    ZKChecksumModel *model() const { return m_model; }
    // The text Copy puts on the clipboard: the digests of the selected rows, one a line, with no
    // line feed after the last; rows that could not be read have none.
    QString copyText() const;
    bool canCopy() const;

public Q_SLOTS:
    void copy();
    void closeSheet();
    // Asks for a checksum file, then compares with it.
    void compareWithFile();
    void compareWithChecksumFile(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    ZKChecksumWindowController(ZKChecksumModel *model, QWidget *parent);
    void reloadRows();
    void updateState();

    ZKChecksumModel *m_model;
    QLabel *m_name;
    QTreeWidget *m_table;
    QLineEdit *m_comparison;
    QLabel *m_message;
    QProgressBar *m_busy;
    QPushButton *m_copy;
    QPushButton *m_compareFile;
};
