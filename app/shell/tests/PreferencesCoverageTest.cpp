// Every setting has its control: the table in docs/preferences.md against the factory table and the
// real preferences window. Each key of the factory table is a row; each row names a pane the window
// offers (or says why it has none), and that pane holds exactly one control for the key. The plain
// controls (check boxes, pop-ups of values, number and text fields, radio groups) then each write
// their key when edited and show a change made elsewhere.

#include "OmbrixAppController.h"
#include "PerTestReset.h"
#include "ZKGeneralPrefsView.h"
#include "ZKPreferencesController.h"
#include "ZKPrefsTableModel.h"
#include "ZKUserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {
struct Row {
    QString key;
    QString pane;
    QString control;   // the control's object name
};

QList<Row> readTable()
{
    QFile file(QStringLiteral(OMBRIX_PREFERENCES_TABLE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Row> rows;
    static const QRegularExpression row(QStringLiteral(R"re(^\|\s*"([^"]+)"\s*\|([^|]*)\|([^|]*)\|)re"));
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = row.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            continue;
        const QString control = m.captured(3).trimmed();
        rows.append({m.captured(1), m.captured(2).trimmed(), control.isEmpty() ? m.captured(1) : control});
    }
    return rows;
}

const QStringList kKeptElsewhere = {QStringLiteral("window state"), QStringLiteral("find window"), QStringLiteral("menu"),
                                    QStringLiteral("not buildable")};
const QString kToCome = QStringLiteral("(to come) ");

const PerTestReset closedWindow([] {
    if (ZKPreferencesController *open = ZKPreferencesController::current()) {
        open->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ZKPreferencesController::resetFactories();
});

// The Features row of a title, -1 for none.
int featureRow(const QString &title)
{
    for (int id = 0; id < ZKPrefsTableModel::kFeatureCount; ++id)
        if (ZKPrefsTableModel::nameForID(id) == title)
            return id;
    return -1;
}

// The pane of that name in the open window, made now; null when the window does not offer it.
QWidget *paneNamed(ZKPreferencesController *window, const QString &pane)
{
    if (window->toolbarItem(pane)) {
        window->installView(pane);
        return window->viewForID(pane);
    }
    const int row = featureRow(pane);
    if (row < 0 || !window->model()->hasRow(row))
        return nullptr;
    window->model()->setSelectedIndex(row);
    return window->featureViewForID(row);
}

ZKPreferencesController *openWindow()
{
    OmbrixAppController::registerFactoryDefaults();
    ZKGeneralPrefsView::setUpdatesAvailable(true);
    ZKPreferencesController *window = ZKPreferencesController::show();
    window->finishResize();
    return window;
}
} // namespace

TEST(PreferencesCoverage, EveryFactoryKeyIsInTheTableOnce)
{
    const QList<Row> rows = readTable();
    ASSERT_FALSE(rows.isEmpty()) << "docs/preferences.md has no rows";
    QStringList keys;
    for (const Row &row : rows) {
        EXPECT_FALSE(keys.contains(row.key)) << "twice in the table: " << row.key.toStdString();
        keys << row.key;
    }
    for (const QString &key : OmbrixAppController::factoryDefaults().keys())
        EXPECT_TRUE(keys.contains(key)) << "no row for the factory key " << key.toStdString();
}

TEST(PreferencesCoverage, EachOfferedPaneHoldsOneControlPerKey)
{
    ZKPreferencesController *window = openWindow();
    for (const Row &row : readTable()) {
        SCOPED_TRACE(row.key.toStdString());
        if (kKeptElsewhere.contains(row.pane))
            continue;
        if (row.pane.startsWith(kToCome)) {
            // A pane built since must take its rows.
            EXPECT_EQ(paneNamed(window, row.pane.mid(kToCome.size())), nullptr) << "the pane is there now";
            continue;
        }
        QWidget *pane = paneNamed(window, row.pane);
        ASSERT_NE(pane, nullptr) << "the window offers no pane " << row.pane.toStdString();
        EXPECT_EQ(pane->findChildren<QObject *>(row.control).size(), 1) << "in " << row.pane.toStdString();
    }
}

// A plain control of a key: it shows an outside change and writes the key when edited.
TEST(PreferencesCoverage, PlainControlsWriteTheirKeyAndFollowIt)
{
    ZKPreferencesController *window = openWindow();
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    int checked = 0;
    for (const Row &row : readTable()) {
        if (kKeptElsewhere.contains(row.pane) || row.pane.startsWith(kToCome) || row.control != row.key)
            continue;
        SCOPED_TRACE(row.key.toStdString());
        QWidget *pane = paneNamed(window, row.pane);
        ASSERT_NE(pane, nullptr);
        QObject *control = pane->findChild<QObject *>(row.key);
        ASSERT_NE(control, nullptr);
        const QVariant before = defaults.objectForKey(row.key);

        if (auto *box = qobject_cast<QCheckBox *>(control)) {
            const bool shown = box->isChecked();
            defaults.setBool(row.key, !defaults.boolForKey(row.key));
            EXPECT_NE(box->isChecked(), shown) << "an outside change is not shown";
            // A box its pane disables (nothing to change yet) only shows.
            const bool stored = defaults.boolForKey(row.key);
            box->click();
            if (box->isEnabled())
                EXPECT_NE(defaults.boolForKey(row.key), stored) << "a click does not write";
            else
                EXPECT_EQ(defaults.boolForKey(row.key), stored) << "a disabled box writes";
            ++checked;
        } else if (auto *popUp = qobject_cast<QComboBox *>(control)) {
            // Pop-ups of values: items whose data is a number (application and folder pop-ups have
            // tests of their own).
            QList<int> numbered;
            for (int i = 0; i < popUp->count(); ++i)
                if (popUp->itemData(i).isValid() && popUp->itemData(i).typeId() != QMetaType::QString)
                    numbered << i;
            if (numbered.size() < 2)
                continue;
            const int other = numbered.at(numbered.at(0) == popUp->currentIndex() ? 1 : 0);
            defaults.setObject(row.key, popUp->itemData(other));
            EXPECT_EQ(popUp->currentIndex(), other) << "an outside change is not shown";
            const int back = numbered.at(numbered.at(0) == other ? 1 : 0);
            popUp->setCurrentIndex(back);
            Q_EMIT popUp->activated(back);
            EXPECT_EQ(defaults.objectForKey(row.key).toLongLong(), popUp->itemData(back).toLongLong()) << "choosing does not write";
            ++checked;
        } else if (auto *field = qobject_cast<QSpinBox *>(control)) {
            const int next = field->value() == field->maximum() ? field->value() - 1 : field->value() + 1;
            defaults.setInteger(row.key, next);
            EXPECT_EQ(field->value(), next);
            field->setValue(field->minimum());
            EXPECT_EQ(defaults.integerForKey(row.key), field->minimum());
            ++checked;
        } else if (auto *field = qobject_cast<QDoubleSpinBox *>(control)) {
            const double next = field->value() == field->maximum() ? field->minimum() : field->maximum();
            defaults.setDouble(row.key, next);
            EXPECT_DOUBLE_EQ(field->value(), next);
            field->setValue(field->minimum() + field->singleStep());
            EXPECT_NEAR(defaults.doubleForKey(row.key), field->minimum() + field->singleStep(), 1e-9);
            ++checked;
        } else if (auto *field = qobject_cast<QLineEdit *>(control)) {
            defaults.setObject(row.key, QStringLiteral("outside"));
            EXPECT_EQ(field->text(), QStringLiteral("outside"));
            field->setText(QStringLiteral("edited"));
            Q_EMIT field->editingFinished();
            EXPECT_EQ(defaults.stringForKey(row.key), QStringLiteral("edited"));
            ++checked;
        } else if (auto *group = qobject_cast<QButtonGroup *>(control)) {
            ASSERT_GE(group->buttons().size(), 2);
            QAbstractButton *first = group->buttons().at(0);
            QAbstractButton *second = group->buttons().at(1);
            second->click();
            const QVariant secondValue = defaults.objectForKey(row.key);
            first->click();
            EXPECT_NE(defaults.objectForKey(row.key), secondValue) << "a click does not write";
            defaults.setObject(row.key, secondValue);
            EXPECT_TRUE(second->isChecked());
            EXPECT_FALSE(first->isChecked());
            ++checked;
        }
        defaults.setObject(row.key, before);
    }
    EXPECT_GT(checked, 20);
}
