#pragma once
// The colour-label picker: the seven label colours as a row of round swatches, in the label
// order of ZKLabelColorMgr, each with its label name as tool tip. One class serves every place
// that picks labels:
//   mode 0 (kColorMode)      one colour is chosen: a click makes `labels` that one number;
//   mode 2 (kSelectionMode)  labels are toggled on and off (the select-items sheet, Get Info);
//   mode 3 (kMenuMode)       as mode 2, shown inside a menu item (contextual menu, Tags item).
// `labels` holds label numbers 1–7, each once, kept in the label order; every change of it,
// from a click or from setLabels, emits labelsChanged with the new and the old list (the caller
// that must tell the two apart compares them or blocks signals while it sets the list).
// The represented object is free for the owner (the menu manager puts the added and removed
// numbers there before it sends tagsViewAction:).
//
// view() is made on first use. It belongs to the controller until the caller gives it a parent
// (a layout, or a menu through makeMenuAction()); a view still without parent is deleted with
// the controller. Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QWidget;
class QWidgetAction;

class QOTagColorViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<int> labels READ labels WRITE setLabels NOTIFY labelsChanged)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
public:
    enum Mode { kColorMode = 0, kSelectionMode = 2, kMenuMode = 3 };
    explicit QOTagColorViewController(int mode, QObject *parent = nullptr);
    ~QOTagColorViewController() override;

    int mode() const { return m_mode; }
    QWidget *view();
    // A menu item whose widget is the view (made for this call; the menu owns it).
    QWidgetAction *makeMenuAction(QObject *parent);

    QList<int> labels() const { return m_labels; }
    // Numbers outside 1–7 and repeats are dropped; the list is put in label order.
    void setLabels(const QList<int> &labels);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // A second switch (bound by the select-items sheet to its own check box): the swatches
    // act only while both are on.
    bool isEnabled2() const { return m_enabled2; }
    void setEnabled2(bool enabled);

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &object) { m_representedObject = object; }

    // What a click on the swatch of `label` does (also the keyboard's and the tests' way in).
    void clickLabel(int label);

    // Added = in `now` but not in `before`; removed = the other way round.
    static QList<int> addedLabels(const QList<int> &before, const QList<int> &now);

Q_SIGNALS:
    void labelsChanged(const QList<int> &labels, const QList<int> &oldLabels);
    // Only for changes made by the person (a click), after labelsChanged.
    void labelsEdited(const QList<int> &labels, const QList<int> &oldLabels);

private:
    void refreshView();
    QList<int> ordered(const QList<int> &labels) const;

    int m_mode;
    QList<int> m_labels;
    bool m_enabled = true;
    bool m_enabled2 = true;
    QVariant m_representedObject;
    QPointer<QWidget> m_view;
};
