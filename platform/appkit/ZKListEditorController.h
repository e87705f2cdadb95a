#pragma once
// A window-modal sheet that edits a list of entries {"name": text, <any other key>: the object}:
// names are renamed in place (double-click or F2), the selected entry is deleted with Delete, and
// entries are reordered by dragging. OK hands the edited list (the same dictionaries, in their new
// order, with their new names; deleted ones left out) to the delegate; Cancel hands nothing.
// An empty or blank name keeps the entry's earlier one. Main thread only; the sheet deletes itself.

#include <QDialog>
#include <QVariantMap>
#include <functional>

class QDialogButtonBox;
class QListWidget;
class QPushButton;

inline const QString kZKListEditorNameKey = QStringLiteral("name");

class ZKListEditorController : public QDialog {
    Q_OBJECT
public:
    using Delegate = std::function<void(const QList<QVariantMap> &results)>;

    static ZKListEditorController *listEditor(QWidget *window, const QString &windowTitle, const QList<QVariantMap> &list,
                                              Delegate editorResults);

    QListWidget *listWidget() const { return m_list; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *okButton() const;
    // The list as it stands in the sheet.
    QList<QVariantMap> editedList() const;
    void deleteSelected();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZKListEditorController(QWidget *window, const QString &windowTitle, const QList<QVariantMap> &list, Delegate editorResults);

    QList<QVariantMap> m_entries;
    Delegate m_delegate;
    QListWidget *m_list = nullptr;
    QPushButton *m_delete = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
