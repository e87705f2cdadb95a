/*
 * Builds each control in the same steps: a closure that turns the key's value into the control's
 * state runs once, a signal of the control writes the key, and an observer of the key shows later
 * changes. Values coming from the defaults are set with the control's signals blocked, so that
 * showing a value does not store it again. The control keeps no copy of what was stored; a
 * fallback is worked out anew at each change. Closures capture the key and choices by value
 * because they outlive the call that makes them.
 */
#include "ZKPrefsBinding.h"

#include "ZKUserDefaults.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {
ZKUserDefaults &defaults()
{
    return ZKUserDefaults::standardUserDefaults();
}

// The index of `value` among the choices, comparing numbers as numbers; -1 when none.
int indexOfValue(const ZKPrefsBinding::Choices &choices, const QVariant &value)
{
    for (int i = 0; i < choices.size(); ++i) {
        const QVariant &choice = choices.at(i).second;
        // Number and text never match, so a stored "1" is not the choice 1. True, 1 and 1.0 do
        // match one another, as they are compared as doubles. With duplicate choices the first one
        // wins.
        if (ZKPrefsBinding::isNumber(choice) != ZKPrefsBinding::isNumber(value))
            continue;
        if (ZKPrefsBinding::isNumber(choice) ? choice.toDouble() == value.toDouble() : choice == value)
            return i;
    }
    return -1;
}

// Always gives a row, never -1. With the choices 0, 1, 2, a stored 7 and a factory value of 2, the
// first search gives -1 and the second gives row 2.
int shownIndex(const QString &key, const ZKPrefsBinding::Choices &choices, const QVariant &value)
{
    const int index = indexOfValue(choices, value);
    if (index >= 0)
        return index;
    // A key without a factory value reads as its first choice (0, NO, "").
    const int factory = indexOfValue(choices, defaults().registeredDefaults().value(key));
    return factory >= 0 ? factory : 0;
}

// Comparing with `inverted` flips the value in both directions: when it is true, a stored true
// shows an empty box, and ticking the box stores false.
QCheckBox *makeCheckBox(QWidget *parent, const QString &key, const QString &title, bool inverted)
{
    auto *box = new QCheckBox(title, parent);
    box->setObjectName(key);
    box->setChecked(defaults().boolForKey(key) != inverted);
    // clicked comes from the person's action and not from setChecked, so showing a value cannot
    // write the key.
    QObject::connect(box, &QCheckBox::clicked, box, [key, inverted](bool on) { defaults().setBool(key, on != inverted); });
    // The value handed over is ignored: boolForKey reads the key again, so an update is converted
    // just as the first display was.
    defaults().observeKey(box, key, [box, key, inverted](const QVariant &) {
        const QSignalBlocker quiet(box);
        box->setChecked(defaults().boolForKey(key) != inverted);
    });
    return box;
}
} // namespace

// Looks at the stored type and not at whether a conversion would work, since the text "12"
// converts too. A boolean counts as a number; an invalid variant does not.
bool ZKPrefsBinding::isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// `accept` is called without a null check, and as a plain function pointer it takes no lambda with
// captures. The factory value is returned without being put to `accept`.
QVariant ZKPrefsBinding::shownValue(const QString &key, bool (*accept)(const QVariant &))
{
    const QVariant stored = defaults().objectForKey(key);
    return accept(stored) ? stored : defaults().registeredDefaults().value(key);
}

QCheckBox *ZKPrefsBinding::checkBox(QWidget *parent, const QString &key, const QString &title)
{
    return makeCheckBox(parent, key, title, false);
}

QCheckBox *ZKPrefsBinding::invertedCheckBox(QWidget *parent, const QString &key, const QString &title)
{
    return makeCheckBox(parent, key, title, true);
}

QComboBox *ZKPrefsBinding::popUp(QWidget *parent, const QString &key, const Choices &choices)
{
    auto *popUp = new QComboBox(parent);
    popUp->setObjectName(key);
    for (const auto &[title, value] : choices)
        popUp->addItem(title, value);
    auto show = [popUp, key, choices](const QVariant &value) {
        const QSignalBlocker quiet(popUp);
        popUp->setCurrentIndex(shownIndex(key, choices, value));
    };
    show(defaults().objectForKey(key));
    // activated also fires when the person picks the row already shown, so a fallback on display
    // can be stored by choosing it. setCurrentIndex does not fire it.
    QObject::connect(popUp, &QComboBox::activated, popUp, [key, choices](int row) {
        if (row >= 0 && row < choices.size())
            defaults().setObject(key, choices.at(row).second);
    });
    defaults().observeKey(popUp, key, show);
    return popUp;
}

QButtonGroup *ZKPrefsBinding::radioGroup(QWidget *parent, const QString &key, const Choices &choices, const QVariant &otherwise)
{
    auto *group = new QButtonGroup(parent);
    group->setObjectName(key);
    for (int i = 0; i < choices.size(); ++i) {
        auto *button = new QRadioButton(choices.at(i).first, parent);
        button->setObjectName(key + QStringLiteral("-") + QString::number(i));
        // The button's id is its index among the choices; showing and storing both rely on this.
        group->addButton(button, i);
    }
    auto show = [group, choices, otherwise](const QVariant &value) {
        const int found = indexOfValue(choices, value);
        const int index = found >= 0 ? found : indexOfValue(choices, otherwise);
        // An exclusive group will not let its checked button be unchecked. Without lifting that, a
        // value with no matching button (index -1) would leave the previous button on.
        group->setExclusive(false);
        for (QAbstractButton *button : group->buttons()) {
            const QSignalBlocker quiet(button);
            button->setChecked(group->id(button) == index);
        }
        group->setExclusive(true);
    };
    show(defaults().objectForKey(key));
    // idClicked reports clicks only, so the setChecked calls in `show` store nothing.
    QObject::connect(group, &QButtonGroup::idClicked, group, [key, choices](int id) {
        if (id >= 0 && id < choices.size())
            defaults().setObject(key, choices.at(id).second);
    });
    defaults().observeKey(group, key, show);
    return group;
}

namespace {
// Binds a spin box: a stored number within its range shows, anything else the factory value; each
// new value the person sets is stored with the field's own type.
template <class Field, class Value>
Field *bindNumberField(Field *field, const QString &key)
{
    field->setObjectName(key);
    // valueChanged then waits until typing ends. With tracking on, typing 120 could store 1 and 12
    // on the way.
    field->setKeyboardTracking(false);
    auto show = [field, key](const QVariant &value) {
        // The range is tested here because setValue would clamp: in a field from 0 to 100, a
        // stored 500 would show as 100 instead of the factory value. The factory value itself is
        // not tested, so it is clamped if it lies outside.
        const bool inRange = ZKPrefsBinding::isNumber(value) && value.toDouble() >= double(field->minimum())
                             && value.toDouble() <= double(field->maximum());
        const QVariant shown = inRange ? value : defaults().registeredDefaults().value(key);
        // Unlike a click signal, valueChanged also fires on setValue. Without the blocker, a
        // fallback shown after a change of the key would overwrite the stored value.
        const QSignalBlocker quiet(field);
        field->setValue(shown.template value<Value>());
    };
    show(defaults().objectForKey(key));
    QObject::connect(field, &Field::valueChanged, field, [key](Value value) { defaults().setObject(key, value); });
    defaults().observeKey(field, key, show);
    return field;
}
} // namespace

QSpinBox *ZKPrefsBinding::integerField(QWidget *parent, const QString &key, int minimum, int maximum)
{
    auto *field = new QSpinBox(parent);
    // The range has to be set before binding, because the first display tests the stored value
    // against it.
    field->setRange(minimum, maximum);
    return bindNumberField<QSpinBox, int>(field, key);
}

QDoubleSpinBox *ZKPrefsBinding::doubleField(QWidget *parent, const QString &key, double minimum, double maximum, double step,
                                            int decimals)
{
    auto *field = new QDoubleSpinBox(parent);
    // Decimals and range come before binding: the first value is rounded to the decimals in force,
    // so 0.126 shows as 0.13 with two of them.
    field->setDecimals(decimals);
    field->setRange(minimum, maximum);
    field->setSingleStep(step);
    return bindNumberField<QDoubleSpinBox, double>(field, key);
}

QLineEdit *ZKPrefsBinding::textField(QWidget *parent, const QString &key)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(key);
    auto show = [field, key](const QVariant &value) {
        const QVariant shown = value.typeId() == QMetaType::QString ? value : defaults().registeredDefaults().value(key);
        const QSignalBlocker quiet(field);
        field->setText(shown.toString());
    };
    show(defaults().objectForKey(key));
    // editingFinished also fires when the field loses focus with nothing typed; the comparison
    // keeps a text equal to the stored one from being written again.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, key] {
        if (defaults().stringForKey(key) != field->text())
            defaults().setObject(key, field->text());
    });
    defaults().observeKey(field, key, show);
    return field;
}
