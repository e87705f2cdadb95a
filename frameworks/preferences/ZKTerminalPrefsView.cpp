/*
 * Lays out the terminal settings as a column of controls, each created together with the defaults
 * key it edits. The view keeps no copy of the values and has no step that saves them. Only
 * restoreDefault() touches the defaults directly: it removes the keys listed by restoredKeys() and
 * then writes the cursor shape. A setting added to the constructor therefore has to be considered
 * in those two methods as well.
 */
#include "ZKTerminalPrefsView.h"

#include "ZKColorWell.h"
#include "ZKFontButton.h"
#include "ZKPrefsBinding.h"
#include "ZKUserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shared by the pop-up and restoreDefault(), which must name the same key.
const QString kCursorShape = QStringLiteral("ZKTerminalCursorShape");
}

QStringList ZKTerminalPrefsView::restoredKeys()
{
    // The names have to match those used in the constructor letter for letter, "Ctlr" included, or
    // the button would leave a setting as it is. The cursor shape is not listed because
    // restoreDefault() sets it to a value.
    return {QStringLiteral("ZKOpenInTerminalBehavior"), QStringLiteral("ZKTerminalAntialias"), QStringLiteral("ZKTerminalTextColor"),
            QStringLiteral("ZKTerminalBackgroundColor"), QStringLiteral("ZKTerminalCursorColor"), QStringLiteral("ZKTerminalSelectionColor"),
            QStringLiteral("ZKTerminalOptionKeyMeta"), QStringLiteral("ZKTerminalDeleteCtlrH"), QStringLiteral("ZKTerminalCopyOnSelect"),
            QStringLiteral("ZKTerminalMiddleClickPaste"), QStringLiteral("ZKTerminalRunCommandOnStart"),
            QStringLiteral("ZKTerminalStartupCommand"), QStringLiteral("ZKTerminalFont")};
}

ZKTerminalPrefsView::ZKTerminalPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("terminalView"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_font = ZKFontButton::bindToKey(this, QStringLiteral("ZKTerminalFont"));
    form->addRow(tr("Font:"), m_font);
    form->addRow(tr("Cursor:"), ZKPrefsBinding::popUp(this, kCursorShape,
                                                      {{tr("Block"), qint64(0)}, {tr("Underline"), qint64(1)}, {tr("Bar"), qint64(2)}}));
    // The second choice carries 3, not 1: these numbers are not positions in the list, so they
    // must stay with their titles if entries are added or moved.
    form->addRow(tr("Open in Terminal opens:"),
                 ZKPrefsBinding::popUp(this, QStringLiteral("ZKOpenInTerminalBehavior"),
                                       {{tr("A new tab"), qint64(0)}, {tr("A new window"), qint64(3)}}));
    layout->addLayout(form);

    auto *colours = new QGridLayout;
    const std::pair<const char *, QString> wells[] = {
        {"ZKTerminalTextColor", tr("Text")}, {"ZKTerminalBackgroundColor", tr("Background")},
        {"ZKTerminalCursorColor", tr("Cursor")}, {"ZKTerminalSelectionColor", tr("Selection")}};
    int column = 0;
    for (const auto &[key, title] : wells) {
        colours->addWidget(ZKColorWell::bindToKey(this, QString::fromLatin1(key)), 0, column);
        // The column advances only here, after both widgets are placed, so each caption sits under
        // its own well.
        colours->addWidget(new QLabel(title, this), 1, column++, Qt::AlignHCenter);
    }
    layout->addLayout(colours);

    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("ZKTerminalAntialias"), tr("Smooth text")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("ZKTerminalOptionKeyMeta"), tr("Alt acts as Meta")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("ZKTerminalDeleteCtlrH"), tr("Delete sends Ctrl-H")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("ZKTerminalCopyOnSelect"), tr("Copy what is selected")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("ZKTerminalMiddleClickPaste"), tr("A middle click pastes")));
    auto *startup = new QHBoxLayout;
    startup->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("ZKTerminalRunCommandOnStart"), tr("Run at start:")));
    // The stretch of 1 gives the spare width of the row to the command field.
    startup->addWidget(ZKPrefsBinding::textField(this, QStringLiteral("ZKTerminalStartupCommand")), 1);
    layout->addLayout(startup);

    m_restore = new QPushButton(tr("Restore Default"), this);
    m_restore->setObjectName(QStringLiteral("restoreDefaultButton"));
    connect(m_restore, &QPushButton::clicked, this, &ZKTerminalPrefsView::restoreDefault);
    layout->addWidget(m_restore, 0, Qt::AlignRight);
    layout->addStretch(1);
    // This has to follow the filling of the layout, since the size hint is computed from it. The
    // width is at least 440 and the height is whatever the contents need: a hint of 380 by 500
    // becomes 440 by 500.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}

void ZKTerminalPrefsView::restoreDefault()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : restoredKeys())
        defaults.removeObjectForKey(key);
    // After a restore this key holds an explicit 0, the value of the "Block" entry, where the
    // others hold nothing.
    defaults.setInteger(kCursorShape, 0);
}
