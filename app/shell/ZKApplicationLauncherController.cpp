/*
 * Shows the installed applications as searchable tiles and starts the chosen one. The constructor
 * sets up the widgets and calls buildModel(), which collects names and paths on a pool thread,
 * fills the model on the main thread and then calls loadIcons() to replace the placeholder icons
 * one by one. The view shows a filtering and sorting proxy over that model, so row numbers from
 * the view are proxy rows. Work coming back from other threads checks a QPointer first, because
 * the window deletes itself on closing and may be gone by then.
 */
#include "ZKApplicationLauncherController.h"

#include "QOFileHistoryMgr.h"
#include "ZKApplicationsMgr.h"
#include "ZKImageStore.h"
#include "ZKLaunchServices.h"
#include "ZKLocalizedString.h"
#include "ZKPerform.h"
#include "ZKSerialQueue.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// The launcher that launch() would close. closeEvent() clears it, and the QPointer also turns null
// if the window is destroyed another way.
QPointer<ZKApplicationLauncherController> gLive;

enum Role { EntryPathRole = Qt::UserRole + 1, IconNameRole, CompareNameRole };

// Names that begin with the filter first, then names that contain it; each by name.
class FilteredSort : public QSortFilterProxyModel {
public:
    QString filter;
    // A plain case-sensitive search suffices, since both CompareNameRole and the filter text are
    // stored in lower case.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        return filter.isEmpty() || sourceModel()->index(row, 0, parent).data(CompareNameRole).toString().contains(filter);
    }
    // With the filter "ca", "calendar" comes before "avocado": the first begins with it, the
    // second just contains it. Without a filter both flags are false and the collator alone
    // decides.
    bool lessThan(const QModelIndex &a, const QModelIndex &b) const override
    {
        const QString na = a.data(CompareNameRole).toString(), nb = b.data(CompareNameRole).toString();
        const bool ba = !filter.isEmpty() && na.startsWith(filter), bb = !filter.isEmpty() && nb.startsWith(filter);
        if (ba != bb)
            return ba;
        // Numeric mode compares runs of digits as numbers, so "app 2" sorts before "app 10". The
        // collator is built once because a sort makes many comparisons.
        static const QCollator collator = [] {
            QCollator c;
            c.setNumericMode(true);
            return c;
        }();
        return collator.compare(na, nb) < 0;
    }
};

// The file of a theme icon name: the hicolor theme's application icons and the pixmaps folder.
QString iconFile(const QString &name)
{
    // An absolute path is used as it is or not at all; it is not looked up in the theme folders.
    // An empty result leaves the tile with its placeholder icon.
    if (name.startsWith(u'/'))
        return QFileInfo::exists(name) ? name : QString();
    QStringList roots{QDir::homePath() + QStringLiteral("/.icons")};
    const QString home = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    roots << home + QStringLiteral("/icons");
    for (const QString &d : qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")).split(u':', Qt::SkipEmptyParts))
        roots << d + QStringLiteral("/icons");
    // The root is the outermost loop, so a user's own 48x48 icon wins over a system 64x64 one.
    // Within a root the sizes go in the listed order, with PNG before SVG at each size.
    for (const QString &root : roots)
        for (const char *size : {"64x64", "48x48", "128x128", "256x256", "scalable"})
            for (const char *ext : {".png", ".svg"}) {
                const QString p = root + QStringLiteral("/hicolor/") + QLatin1String(size) + QStringLiteral("/apps/") + name + QLatin1String(ext);
                if (QFileInfo::exists(p))
                    return p;
            }
    for (const char *ext : {".png", ".svg", ".xpm"}) {
        const QString p = QStringLiteral("/usr/share/pixmaps/") + name + QLatin1String(ext);
        if (QFileInfo::exists(p))
            return p;
    }
    return {};
}

// Function-local statics outlive any one window, so jobs queued by a launcher that has closed may
// still run; their results are dropped at the QPointer check.
ZKSerialQueue &fileIOQueue()
{
    static ZKSerialQueue q(QStringLiteral("launcher file IO"));
    return q;
}

ZKSerialQueue &iconCreateQueue()
{
    static ZKSerialQueue q(QStringLiteral("launcher icon create"));
    return q;
}

} // namespace

ZKApplicationLauncherController *ZKApplicationLauncherController::current()
{
    return gLive;
}

void ZKApplicationLauncherController::launch()
{
    // close() goes through closeEvent(), which saves the frame and clears gLive, so the next call
    // opens a new window.
    if (gLive) {
        gLive->close();
        return;
    }
    auto *c = new ZKApplicationLauncherController;
    gLive = c;
    c->show();
    c->raise();
    c->activateWindow();
    auto *fade = new QPropertyAnimation(c, "windowOpacity", c);
    fade->setDuration(150);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The animation deletes itself at the end; as a child of the window it also goes away if the
    // launcher closes during the fade.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

ZKApplicationLauncherController::ZKApplicationLauncherController() : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ZKLocalizedString(QStringLiteral("Launch Application")));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(200, 200, 200));
    setPalette(pal);
    setAutoFillBackground(true);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(ZKLocalizedString(QStringLiteral("Search")));
    m_search->setClearButtonEnabled(true);
    m_view = new QListView(this);
    m_view->setViewMode(QListView::IconMode);
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setUniformItemSizes(true);
    m_view->setGridSize(QSize(kTileWidth, kTileHeight));
    m_view->setIconSize(QSize(kIconSize, kIconSize));
    m_view->setWordWrap(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setPalette(pal);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_status);

    m_model = new QStandardItemModel(this);
    // The concrete type is kept in a local for the lambda below, which sets the filter text;
    // m_filter knows just the base class.
    auto *filter = new FilteredSort;
    filter->setParent(this);
    filter->setSourceModel(m_model);
    // With this off the proxy does not keep itself sorted as rows arrive, which spares work while
    // the model fills. Code that adds rows or changes the filter has to call sort(0) itself.
    filter->setDynamicSortFilter(false);
    m_filter = filter;
    m_view->setModel(m_filter);
    connect(m_search, &QLineEdit::textChanged, this, [this, filter](const QString &text) {
        // Typing " Fire " filters by "fire", and a text of spaces alone filters nothing. The text
        // must be set before invalidate(), which runs the rows through the filter again.
        filter->filter = text.trimmed().toLower();
        filter->invalidate();
        filter->sort(0);
        // Selecting the first row puts the best match under Return after each change of the text.
        if (m_filter->rowCount() > 0)
            m_view->setCurrentIndex(m_filter->index(0, 0));
        updateStatus();
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // When no row matches, index(0, 0) is invalid too and Return does nothing.
        const QModelIndex i = m_view->currentIndex().isValid() ? m_view->currentIndex() : m_filter->index(0, 0);
        if (i.isValid())
            openRow(i.row());
    });
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &i) { openRow(i.row()); });
    connect(m_view, &QListView::activated, this, [this](const QModelIndex &i) { openRow(i.row()); });

    // The frame: the one kept, else 780×385 centred.
    const QVariantList kept = ZKUserDefaults::standardUserDefaults().arrayForKey(kApplicationLauncherFrameKey);
    // Four values are expected: x, y, width and height. Sizes have a floor, so a kept 120×90 opens
    // as 200×150; a list of another length counts as no kept frame.
    if (kept.size() == 4) {
        setGeometry(kept[0].toInt(), kept[1].toInt(), qMax(200, kept[2].toInt()), qMax(150, kept[3].toInt()));
    } else {
        resize(780, 385);
        if (const QScreen *s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }
    m_search->setFocus();
    // Comes last because the result is delivered into the model, proxy, view and status label made
    // above.
    buildModel();
}

ZKApplicationLauncherController::~ZKApplicationLauncherController() = default;

void ZKApplicationLauncherController::buildModel()
{
    QPointer<ZKApplicationLauncherController> self(this);
    QThreadPool::globalInstance()->start([self] {
        ZKDesktopEntryList entries = ZKApplicationsMgr::sharedInstance().installedEntries();
        // Launch services are asked when the applications index has no entries.
        if (entries.isEmpty())
            entries = ZKLaunchServices::allApplications();
        // Plain strings cross to the main thread; the items and icons are made there, as QIcon and
        // QPixmap belong to the GUI thread.
        struct Tile {
            QString name, path, icon;
        };
        QList<Tile> tiles;
        for (const ZKDesktopEntryPtr &e : entries)
            if (e->isListedApplication())
                tiles.append({e->name(), e->path(), e->iconName()});
        ZKPerform::onMainThread([self, tiles] {
            if (!self)
                return;
            const QIcon fallback = ZKImageStore::sharedInstance().namedIcon(ZKImageStore::Application);
            // Each tile starts with the shared placeholder, so names can be searched and opened
            // before their icons are found.
            for (const Tile &t : tiles) {
                auto *item = new QStandardItem(fallback, t.name);
                item->setData(t.path, EntryPathRole);
                item->setData(t.icon, IconNameRole);
                item->setData(t.name.toLower(), CompareNameRole);
                item->setToolTip(t.path);
                self->m_model->appendRow(item);
            }
            // The user may have typed already, so the first row is chosen after sorting, from the
            // rows that pass the current filter.
            self->m_filter->sort(0);
            if (self->m_filter->rowCount() > 0)
                self->m_view->setCurrentIndex(self->m_filter->index(0, 0));
            self->updateStatus();
            // Has to follow the appending, because loadIcons() walks the rows of the model.
            self->loadIcons();
        });
    });
}

void ZKApplicationLauncherController::loadIcons()
{
    QPointer<ZKApplicationLauncherController> self(this);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString name = m_model->item(row)->data(IconNameRole).toString();
        const QString path = m_model->item(row)->data(EntryPathRole).toString();
        if (name.isEmpty())
            continue;
        // The job takes the path rather than a row or item pointer, so it holds nothing that dies
        // with the window. Finding the file and decoding it run on separate queues, so a slow
        // decode does not hold up the search for the next icon.
        fileIOQueue().async([self, name, path] {
            const QString file = iconFile(name);
            if (file.isEmpty())
                return;
            iconCreateQueue().async([self, file, path] {
                QImageReader reader(file);
                // Scaling is part of the decoding, so a 256×256 file comes out as a 54×54 image.
                reader.setScaledSize(QSize(kIconSize, kIconSize));
                const QImage image = reader.read();
                if (image.isNull())
                    return;
                ZKPerform::onMainThread([self, image, path] {
                    if (!self)
                        return;
                    // Goes by source rows, so tiles hidden by the filter get their icons as well,
                    // as does each row that shares the path.
                    for (int r = 0; r < self->m_model->rowCount(); ++r)
                        if (self->m_model->item(r)->data(EntryPathRole).toString() == path)
                            self->m_model->item(r)->setIcon(QIcon(QPixmap::fromImage(image)));
                });
            });
        });
    }
}

void ZKApplicationLauncherController::updateStatus()
{
    // Shown as "12 of 80 applications" when the filter leaves 12 of 80 rows.
    m_status->setText(ZKLocalizedString(QStringLiteral("%1 of %2 applications")).arg(visibleCount()).arg(applicationCount()));
}

int ZKApplicationLauncherController::visibleCount() const { return m_filter->rowCount(); }
int ZKApplicationLauncherController::applicationCount() const { return m_model->rowCount(); }

// The row counts in the proxy, after filtering and sorting; using it on m_model would open a
// different application. A row out of range gives an empty path and leaves the launcher open.
void ZKApplicationLauncherController::openRow(int row)
{
    const QString path = m_filter->index(row, 0).data(EntryPathRole).toString();
    if (path.isEmpty())
        return;
    QString error;
    // The application enters the recent list just when launching reports success; the window
    // closes in both cases.
    if (const ZKDesktopEntryPtr e = ZKLaunchServices::applicationForPath(path); e && ZKLaunchServices::launchEntry(e, {}, &error))
        QOFileHistoryMgr::sharedInstance().addRecentApplication(ZKFileDesc::descNoResolve(path));
    close();
}

void ZKApplicationLauncherController::keyPressEvent(QKeyEvent *event)
{
    // Escape arrives here when the focused child, such as the search field, leaves it unhandled.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZKApplicationLauncherController::closeEvent(QCloseEvent *event)
{
    // geometry() leaves out the window frame and so matches the setGeometry() call that restores
    // it.
    const QRect g = geometry();
    ZKUserDefaults::standardUserDefaults().setObject(kApplicationLauncherFrameKey, QVariantList{g.x(), g.y(), g.width(), g.height()});
    // Cleared now because WA_DeleteOnClose destroys the window later; until then launch() would
    // find the closed one. The comparison keeps a newer launcher's entry intact.
    if (gLive == this)
        gLive = nullptr;
    QWidget::closeEvent(event);
}
