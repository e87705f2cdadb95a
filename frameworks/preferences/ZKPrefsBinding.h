#pragma once
// Controls bound both ways to a user default: each shows its key's value when made, follows every
// later change of the key (from any pane, a menu or another program's write), and writes the key
// only when the person edits it. Each control is named after its key (objectName), so a pane holds
// at most one control per key and tests find it by that name.
//
// A stored value the control cannot show (text where a number is kept, a number that is none of a
// pop-up's items, a number outside a field's range) shows the key's factory value (a key without one:
// the pop-up's first item), and nothing is written until the person edits. Main thread only.

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QWidget;

class ZKPrefsBinding {
public:
    // A check box showing the key read as a boolean.
    static QCheckBox *checkBox(QWidget *parent, const QString &key, const QString &title);
    // A check box showing the key inverted (a "show…" key behind a "don't show" box, and the like).
    static QCheckBox *invertedCheckBox(QWidget *parent, const QString &key, const QString &title);
    // A pop-up of titled values; choosing one stores its value (with its type).
    using Choices = QList<std::pair<QString, QVariant>>;
    static QComboBox *popUp(QWidget *parent, const QString &key, const Choices &choices);
    // Radio buttons: each value gets one, in a group named after the key; the buttons are added to
    // `parent`'s layout by the caller (QButtonGroup::buttons()). A value that is none of the
    // choices shows the button of `otherwise` (none when it is none of them either).
    static QButtonGroup *radioGroup(QWidget *parent, const QString &key, const Choices &choices, const QVariant &otherwise = {});
    // Numeric fields within [minimum, maximum].
    static QSpinBox *integerField(QWidget *parent, const QString &key, int minimum, int maximum);
    static QDoubleSpinBox *doubleField(QWidget *parent, const QString &key, double minimum, double maximum, double step,
                                       int decimals = 2);
    // A text field; the text is stored when editing ends.
    static QLineEdit *textField(QWidget *parent, const QString &key);

    // The stored value when `accept` takes it, else the factory value.
    static QVariant shownValue(const QString &key, bool (*accept)(const QVariant &));
    // Whether a property-list value is a number (not text or data that happens to read as one).
    static bool isNumber(const QVariant &value);
};
