/*
 * Shows a popup of check boxes for one kind of sidebar entry, each box telling whether its entry
 * is shown. update builds the boxes from the settings, and toggle writes a click back to the
 * settings without touching the boxes. Position alone links the two: update lists the shown
 * entries first and the removed ones after them, and toggle must count in the same order. Changes
 * of the settings come back through observeValueForKeyPath, which rebuilds the boxes.
 */
#include "QOSidebarSelectionViewController.h"
#include "ZKDefaultDirectory.h"
#include "ZKAlias.h"

#include "QOSidebarItem.h"
#include "QOSidebarSettings.h"
#include "QOUtilities.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// A search's name, from its bundle's file name (no disk is read).
QString searchName(const QVariant &bookmark)
{
    const ZKAliasPtr alias = ZKAlias::fromPropertyList(bookmark);
    if (!alias)
        return {};
    const QString name = QFile::decodeName(alias->path()).section(QLatin1Char('/'), -1);
    // Only the part after the last dot is cut: a path ending in /Old.Work.search gives Old.Work.
    // An empty result, as for a record that cannot be read, means that update makes no row.
    return name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), 0, -2) : name;
}

} // namespace

QOSidebarSelectionViewController::QOSidebarSelectionViewController(std::shared_ptr<QOSidebarSettings> settings, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_settings(std::move(settings))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    setAutoFillBackground(true);
    setObjectName(QStringLiteral("QOSidebarSelectionView"));
    auto *layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    layout->addWidget(m_heading);
    m_rows = new QVBoxLayout;
    layout->addLayout(m_rows);
    layout->addStretch();
    for (const char *key : {"favorites", "devices", "searches"})
        m_settings->addObserver(this, QString::fromLatin1(key), QOKeyValueObservingNew);
    // This is the class's own rebuild of the rows, which hides QWidget's repaint of the same name.
    update();
}

QOSidebarSelectionViewController::~QOSidebarSelectionViewController()
{
    // The keys must match those of the constructor, or the settings, which are shared and may live
    // on, would keep an observer that is gone.
    for (const char *key : {"favorites", "devices", "searches"})
        m_settings->removeObserver(this, QString::fromLatin1(key));
}

void QOSidebarSelectionViewController::setSelectionType(qint64 type)
{
    // A type out of range is ignored and the current rows stay.
    if (type < Favorites || type > Searches)
        return;
    m_type = type;
    update();
}

void QOSidebarSelectionViewController::update()
{
    // The boxes go later: one of them may be the one whose click led here.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // The layout item does not own its widget, so the two are freed separately. Hiding first
        // keeps old boxes from showing beside the new ones until the event loop deletes them.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QList<std::pair<QString, bool>> entries;
    switch (m_type) {
    case Favorites:
        // The nearby-sharing place; the cloud drive has no place on this system.
        m_heading->setText(tr("Show in Favorites"));
        entries << std::pair{tr("Nearby Sharing"), nearbyFavoriteIndex(m_settings->favorites()) >= 0};
        break;
    case Devices:
        m_heading->setText(tr("Devices"));
        for (const ZKFileDescPtr &d : m_settings->devices())
            entries << std::pair{QOSidebarDescItem::deviceName(d), true};
        for (const ZKFileDescPtr &d : m_settings->hiddenDevices())
            entries << std::pair{QOSidebarDescItem::deviceName(d), false};
        break;
    case Searches:
        m_heading->setText(tr("Search for"));
        for (const QVariant &s : m_settings->searches())
            if (const QString name = searchName(s); !name.isEmpty())
                entries << std::pair{name, true};
        for (const QVariant &s : m_settings->removedSearches())
            if (const QString name = searchName(s); !name.isEmpty())
                entries << std::pair{name, false};
        break;
    }
    for (int i = 0; i < entries.size(); ++i) {
        auto *box = new QCheckBox(entries.at(i).first, this);
        box->setChecked(entries.at(i).second);
        // clicked comes only from the user, unlike toggled, so setting the state in code never
        // writes to the settings. The row number is captured by value and holds until the next
        // rebuild.
        connect(box, &QCheckBox::clicked, this, [this, i] { toggle(i); });
        m_rows->addWidget(box);
    }
    // As a popup the frame is a window of its own that no outer layout sizes, so it is fitted to
    // its new rows here.
    adjustSize();
}

QList<std::pair<QString, bool>> QOSidebarSelectionViewController::rows() const
{
    QList<std::pair<QString, bool>> out;
    // Boxes waiting for deletion have already left the layout, so only the current rows are
    // counted.
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *box = qobject_cast<QCheckBox *>(m_rows->itemAt(i)->widget()))
            out << std::pair{box->text(), box->isChecked()};
    return out;
}

qsizetype QOSidebarSelectionViewController::nearbyFavoriteIndex(const QVariantList &favorites)
{
    // By the recorded path, without reading the disk; the last that names the place wins.
    const QByteArray place = QFile::encodeName(ZKDefaultDirectory::airDropPath());
    qsizetype found = -1;
    for (qsizetype i = 0; i < favorites.size(); ++i)
        if (const ZKAliasPtr alias = ZKAlias::fromPropertyList(favorites.at(i)); alias && alias->path() == place)
            found = i;
    return found;
}

void QOSidebarSelectionViewController::toggle(int index)
{
    if (m_type == Favorites && index == 0) {
        const QVariantList favorites = m_settings->favorites();
        // The settings decide the direction, not the box. The record to remove is taken from the
        // same copy of the list that was searched, so the position fits.
        if (const qsizetype at = nearbyFavoriteIndex(favorites); at >= 0) {
            m_settings->removeBookmark(favorites.at(at), QOSidebarGroupTypeFavorites);
        } else if (const ZKFileDescPtr place = ZKDefaultDirectory::airDrop(); place && place->isDirectory()) {
            // The place is added only when its directory exists and a record can be made of it; it
            // then goes to the top of the favourites.
            if (const ZKAliasPtr alias = ZKAlias::aliasWithDesc(place))
                m_settings->insertBookmarks({alias->propertyList()}, 0, QOSidebarGroupTypeFavorites);
        }
        return;
    }
    if (m_type == Devices) {
        // Both lists are read before anything changes, so the positions still fit the rows. With 2
        // shown and 3 hidden devices, row 3 is hidden.at(1); an index past both lists does
        // nothing.
        const ZKFileDescList shown = m_settings->devices(), hidden = m_settings->hiddenDevices();
        if (index < shown.size())
            m_settings->removeDevice(QOSidebarSettings::deviceIdentifier(shown.at(index)));
        else if (index - shown.size() < hidden.size())
            m_settings->unremoveDevice(QOSidebarSettings::deviceIdentifier(hidden.at(index - shown.size())));
    } else if (m_type == Searches) {
        // Rows exist only for searches that have a name: count those.
        QVariantList shown, removed;
        // With a named, an unnamed and another named search, row 1 is the third record; indexing
        // the unfiltered list would remove the unnamed one.
        for (const QVariant &s : m_settings->searches())
            if (!searchName(s).isEmpty())
                shown << s;
        for (const QVariant &s : m_settings->removedSearches())
            if (!searchName(s).isEmpty())
                removed << s;
        // A removed search comes back at the end. That position is the size of the full list,
        // unnamed searches included, and not of the filtered one.
        if (index < shown.size())
            m_settings->removeBookmark(shown.at(index), QOSidebarGroupTypeSearches);
        else if (index - shown.size() < removed.size())
            m_settings->insertBookmarks({removed.at(index - shown.size())}, m_settings->searches().size(), QOSidebarGroupTypeSearches);
    }
}

void QOSidebarSelectionViewController::observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &, void *)
{
    // Changes of a kind that is not on show can be passed over, because setSelectionType reads the
    // settings afresh when it switches.
    if ((keyPath == QLatin1String("devices") && m_type == Devices) || (keyPath == QLatin1String("searches") && m_type == Searches)
        || (keyPath == QLatin1String("favorites") && m_type == Favorites))
        update();
}
