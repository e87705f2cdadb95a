/*
 * Builds the search menu afresh from the user defaults each time it opens, so no copy of the
 * recents is kept in the field. Adding, clearing and listing all go through the value stored under
 * the autosave name; without a name, nothing is read or written. Picking a recent puts it in the
 * field and then emits the signal.
 */
#include "ZKSearchField.h"

#include "ZKLocalizedString.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QStyle>

ZKSearchField::ZKSearchField(QWidget *parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    m_menu = new QMenu(this);
    connect(m_menu, &QMenu::aboutToShow, this, &ZKSearchField::rebuildMenu);
    m_menuAction = addAction(QIcon::fromTheme(QStringLiteral("edit-find"), style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                             QLineEdit::LeadingPosition);
    m_menuAction->setObjectName(QStringLiteral("searchMenuButton"));
    connect(m_menuAction, &QAction::triggered, this, [this] { m_menu->popup(mapToGlobal(rect().bottomLeft())); });
}

QStringList ZKSearchField::recentSearches() const
{
    if (m_autosaveName.isEmpty())
        return {};
    const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(m_autosaveName);
    QStringList out;
    // The stored value may have another type or hold odd entries; anything but non-empty strings
    // is dropped.
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList)
        for (const QVariant &v : stored.toList())
            if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
                out << v.toString();
    // The limit applies on reading too, in case a longer list was stored.
    return out.mid(0, kMaximumRecents);
}

void ZKSearchField::addRecentSearch(const QString &text)
{
    if (m_autosaveName.isEmpty() || text.isEmpty())
        return;
    QStringList recents = recentSearches();
    // Removing first keeps a repeated search single and moves it to the front: adding "c" to a, b,
    // c gives c, a, b. The match is case-sensitive.
    recents.removeAll(text);
    recents.prepend(text);
    ZKUserDefaults::standardUserDefaults().setObject(m_autosaveName, QVariant(recents.mid(0, kMaximumRecents)));
}

void ZKSearchField::clearRecents()
{
    if (!m_autosaveName.isEmpty())
        ZKUserDefaults::standardUserDefaults().setObject(m_autosaveName, QVariant(QStringList{}));
}

void ZKSearchField::rebuildMenu()
{
    m_menu->clear();
    const QStringList recents = recentSearches();
    QAction *header = m_menu->addAction(ZKLocalizedString(QStringLiteral("Recent Searches"), QStringLiteral("menuBar")));
    header->setEnabled(false);
    if (recents.isEmpty()) {
        m_menu->addAction(ZKLocalizedString(QStringLiteral("No Recents"), QStringLiteral("menuBar")))->setEnabled(false);
    } else {
        for (const QString &text : recents) {
            QAction *a = m_menu->addAction(QStringLiteral("   ") + text);
            // The text is captured because the action's own label carries leading spaces.
            connect(a, &QAction::triggered, this, [this, text] {
                setText(text);
                Q_EMIT recentChosen(text);
            });
        }
        connect(m_menu->addAction(ZKLocalizedString(QStringLiteral("Clear Recents"), QStringLiteral("menuBar"))),
                &QAction::triggered, this, &ZKSearchField::clearRecents);
    }
    // Runs last, on a menu that was emptied above, so the builder must add its items again on
    // every call.
    if (m_menuBuilder)
        m_menuBuilder(m_menu);
}
