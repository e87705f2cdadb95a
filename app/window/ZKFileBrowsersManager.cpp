/*
 * Keeps track of the options and window settings of browser windows, stores them in the user
 * defaults and opens the windows again from there. A new window's entry comes from
 * documentOptions(), which prefers a pending entry over the default browser set and the default
 * options. An application-wide follower reports windows that become key or are minimised; the
 * current and previous entries kept from this decide whether a new window takes over the last
 * one's settings record or gets a clone. Restoring fills a queue and opens one window after
 * another, passing each entry through the pending list.
 */
#include "ZKFileBrowsersManager.h"

#include "QOWindowSettings.h"
#include "ZKBaseViewDataMgr.h"
#include "ZKBrowserOptionsModelMgr.h"
#include "ZKBrowserSetManager.h"
#include "ZKCombiView.h"
#include "ZKDocumentOptionsNotification.h"
#include "ZKFileBrowserDocument.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPropertyList.h"
#include "ZKRevealer.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {
const QString kDefaultOptionsModelKey = QStringLiteral("Default:ZKBrowserOptionsModel");

// The dynamic cast also gives null for a window whose document is of another kind, so dialogs and
// other windows drop out here.
ZKFileBrowserDocument *documentOfWindow(QWidget *window)
{
    return window ? dynamic_cast<ZKFileBrowserDocument *>(ZKResponderChain::windowDocument(window)) : nullptr;
}

QList<ZKFileBrowserDocument *> openDocuments()
{
    QList<ZKFileBrowserDocument *> out;
    for (ZKBrowserWindowDocumentKind *kind : ZKRevealer::browserDocuments())
        if (auto *document = dynamic_cast<ZKFileBrowserDocument *>(kind))
            out << document;
    return out;
}

// The length test is needed because QUuid also reads the form in braces, which has 38 characters.
// Only the plain form that newIdentifier() writes passes, and the null UUID is refused.
bool isUuid(const QString &text)
{
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

ZKBrowserOptionsModelPtr modelFromArchive(const QVariant &archive, QString *why)
{
    const auto coder = ZKKeyedUnarchiver::open(archive, ZKBrowserOptionsModel::staticClassName(), why);
    return coder ? ZKBrowserOptionsModel::fromCoder(*coder) : nullptr;
}

QVariantMap entryMap(const ZKDocumentOptionsEntry &entry)
{
    return {{kQOBrowserOptionsEntryKey, entry.browserOptions ? entry.browserOptions->archive().archive() : QVariantMap()},
            {kQOWindowIdentifierEntryKey, entry.identifier}};
}

// The minimise of a browser window, wherever it comes from (button, keyboard, window manager).
class ZKWindowFollower : public QObject {
public:
    // Parented to the application object, so the follower is destroyed with it and needs no owner
    // in the manager.
    explicit ZKWindowFollower(ZKFileBrowsersManager &manager) : QObject(qApp), m_manager(manager)
    {
        qApp->installEventFilter(this);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            // The focus window is null when the focus leaves the application. The current entry is
            // kept then, so it still names the last key window.
            if (!focus)
                return;
            // The document is looked up through the active widget window, as documents belong to
            // widgets and the signal delivers a QWindow.
            if (ZKFileBrowserDocument *document = documentOfWindow(QApplication::activeWindow()))
                m_manager.windowDidBecomeKey(document);
        });
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application and sees the events of all its objects, so the cheap
        // type test comes first.
        if (event->type() == QEvent::WindowStateChange) {
            auto *widget = qobject_cast<QWidget *>(watched);
            // The same event also comes with maximising and restoring; only a top-level widget
            // that is now minimised counts.
            if (widget && widget->isWindow() && widget->isMinimized())
                if (ZKFileBrowserDocument *document = documentOfWindow(widget))
                    m_manager.windowWillMiniaturize(document);
        }
        // The event is only observed: false lets it go on to its receiver.
        return false;
    }

private:
    ZKFileBrowsersManager &m_manager;
};
} // namespace

ZKFileBrowsersManager::ZKFileBrowsersManager()
{
    followWindows();
}

// Runs from the constructor and again from documentOptions(), because the manager may be created
// before the QApplication, when no filter can be installed. The m_follower test keeps it to one
// follower.
void ZKFileBrowsersManager::followWindows()
{
    if (!m_follower && qobject_cast<QApplication *>(QCoreApplication::instance()))
        m_follower = new ZKWindowFollower(*this);
}

QString ZKFileBrowsersManager::newIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool ZKFileBrowsersManager::openDocumentHasIdentifier(const QString &identifier)
{
    // An empty identifier matches nothing, so windows that have none are not taken for owners of
    // the same record.
    if (identifier.isEmpty())
        return false;
    const QList<ZKFileBrowserDocument *> documents = openDocuments();
    return std::any_of(documents.begin(), documents.end(), [&](ZKFileBrowserDocument *d) { return d->identifier() == identifier; });
}

// The window gets a copy, so its changes do not reach the shared default model. When there is no
// default model, or copying gives nothing, a new model takes its place.
ZKBrowserOptionsModelPtr ZKFileBrowsersManager::defaultOptionsCopy()
{
    ZKBrowserOptionsModelPtr options;
    if (const ZKBrowserOptionsModelPtr &defaults = ZKBrowserOptionsModelMgr::sharedInstance().defaultOptionsModel())
        options = defaults->copy();
    if (!options)
        options = ZKBrowserOptionsModel::create();
    options->syncWithDefaultOptionModel(true);
    return options;
}

ZKDocumentOptionsEntry ZKFileBrowsersManager::documentOptions(bool forRequest)
{
    followWindows();
    // A window opened for a particular folder never consumes a stored entry or the default set.
    const bool pending = forRequest;
    // Taking the entry out makes it serve exactly one window. restoreNextWindow() and
    // makeDocumentWithModel() put their entry at the front just before they make a document.
    if (!pending && !m_allDocumentsOptions.isEmpty())
        return m_allDocumentsOptions.takeFirst();
    if (!pending)
        if (const ZKBrowserSetPtr set = ZKBrowserSetManager::sharedInstance().defaultBrowserSet(); set && set->options()) {
            ZKUserDefaults::standardUserDefaults().removeObjectForKey(kDefaultOptionsModelKey);
            // The window's own copy: windows opened from one set never share their options.
            return {set->options()->copy(), windowSettingsIdentifier()};
        }
    // Without a current entry there is no record to take over or clone, so the window starts with
    // a new identifier.
    if (m_current)
        return {defaultOptionsCopy(), windowSettingsIdentifier()};
    return {defaultOptionsCopy(), newIdentifier()};
}

ZKDocumentOptionsEntry ZKFileBrowsersManager::optionsForDocument(ZKFileBrowserDocument *document)
{
    ZKDocumentOptionsEntry entry{document->browserOptions(), document->identifier()};
    if (ZKBrowserOptionsModel *model = entry.browserOptions.get()) {
        // Observers are told about the model while its own notifications are off, so changes they
        // make to it are not announced in turn. The earlier setting is put back rather than plain
        // false, so a caller that had already switched them off keeps that.
        const bool wasDisabled = model->notificationsDisabled();
        model->setNotificationsDisabled(true);
        ZKNotificationCenter::defaultCenter().post(kZKFileBrowserDocumentOptionsMgrNotification, model);
        model->setNotificationsDisabled(wasDisabled);
    }
    return entry;
}

ZKFileBrowserDocument *ZKFileBrowsersManager::makeDocumentWithModel(const ZKBrowserOptionsModelPtr &model)
{
    if (!model)
        return nullptr;
    // Replaces the whole pending list, so this entry is the next one documentOptions() hands out.
    // The copy keeps the caller's model apart from the window's.
    m_allDocumentsOptions = {{model->copy(), windowSettingsIdentifier()}};
    return ZKFileBrowserDocument::makeDocumentAndShow(true);
}

// Gives the last key window's identifier, that of a new clone of its record, or an empty string
// when there is no record to clone.
QString ZKFileBrowsersManager::windowSettingsIdentifier()
{
    const QString c = m_current ? m_current->identifier : QString();
    // Minimising stores the window as the previous entry, so c == p means the last key window was
    // minimised. If A was key and is closed with no window left, A is returned; if A was minimised
    // instead, the new window gets a clone of A's record under a new identifier.
    const QString p = m_previous ? m_previous->identifier : QString();
    // The last key window has closed (not merely been minimised, and no open window, whatever its
    // state, still has that record): the new window takes its record over.
    if (ZKRevealer::browserWindows(true).isEmpty() && c != p && !openDocumentHasIdentifier(c))
        return c;
    const QOWindowSettingsPtr source = c.isEmpty() ? nullptr : QOWindowSettings::settingsWithIdentifier(c);
    if (!source)
        return {};
    const QOWindowSettingsPtr record = QOWindowSettings::create();
    if (!record)
        return {};
    record->setIdentifier(newIdentifier());
    // The position, collapsed state and layout of the four shelves are what is carried over;
    // nothing else is copied from the source record here.
    for (const auto shelf : {QOWindowSettings::Left, QOWindowSettings::Right, QOWindowSettings::Top, QOWindowSettings::Bottom}) {
        record->setShelfPosition(shelf, source->shelfPosition(shelf));
        record->setShelfCollapsed(shelf, source->isShelfCollapsed(shelf));
        record->setShelfLayout(shelf, source->shelfLayout(shelf));
    }
    record->setCloned(true);
    return record->identifier();
}

void ZKFileBrowsersManager::windowDidBecomeKey(ZKFileBrowserDocument *document)
{
    const ZKDocumentOptionsEntry entry = optionsForDocument(document);
    const QString n = entry.identifier;
    const QString c = m_current ? m_current->identifier : QString();
    const QString p = m_previous ? m_previous->identifier : QString();
    // Removes the record of a former key window that nobody will take over. With p = A and c = B,
    // B closed and C becoming key as the only window, B's record is deleted. If B is still open,
    // or there is no previous entry, it stays.
    if (ZKRevealer::browserWindows(true).size() == 1 && !c.isEmpty() && c != n && m_previous && c != p
        && !openDocumentHasIdentifier(c))
        if (const QOWindowSettingsPtr record = QOWindowSettings::settingsWithIdentifier(c))
            record->deleteRecord();
    // Set last, because the test above needs the identifier of the window that was key before.
    m_current = entry;
}

void ZKFileBrowsersManager::windowWillMiniaturize(ZKFileBrowserDocument *document)
{
    m_previous = optionsForDocument(document);
}

QByteArray ZKFileBrowsersManager::archiveEntries(const QList<ZKDocumentOptionsEntry> &windows,
                                                 const std::optional<ZKDocumentOptionsEntry> &current)
{
    // The windows come first and the current entry last, so two windows make a list of three
    // elements. unarchiveEntries() relies on this position.
    QVariantList list;
    for (const ZKDocumentOptionsEntry &entry : windows)
        list << entryMap(entry);
    // The current slot is always written, empty when there is no current entry.
    list << (current ? entryMap(*current) : QVariantMap());
    QString why;
    const QByteArray data = ZKPropertyList::toData(list, ZKPropertyList::Format::Binary, &why);
    // Empty data is the sign of failure; the reason goes to the log and saveFileBrowsers() then
    // writes nothing.
    if (data.isEmpty())
        ZKLog("ZKFileBrowsersManager", "saveFileBrowsers", QStringLiteral("the windows could not be archived: %1").arg(why));
    return data;
}

std::optional<ZKFileBrowsersManager::StoredWindows> ZKFileBrowsersManager::unarchiveEntries(const QByteArray &data, QString *error)
{
    QString why;
    const QVariant root = ZKPropertyList::fromData(data, &why);
    auto fail = [&](const QString &reason) -> std::optional<StoredWindows> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // The reader may have succeeded and still found something other than an array; the reason is
    // empty then and is filled in here.
    if (root.metaType().id() != QMetaType::QVariantList)
        return fail(why.isEmpty() ? QStringLiteral("not an array") : why);
    const QVariantList list = root.toList();
    if (list.isEmpty())
        return fail(QStringLiteral("no current-window slot"));
    StoredWindows out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An element of the wrong type rejects the whole list, whereas unreadable options inside
        // an entry cost only that window its options, as handled below.
        if (list.at(i).metaType().id() != QMetaType::QVariantMap)
            return fail(QStringLiteral("element %1 is not an entry").arg(i));
        const QVariantMap map = list.at(i).toMap();
        // In a list of three, elements 0 and 1 are windows and element 2 is the current slot. An
        // empty map there means there was no current entry, and out.current stays unset.
        const bool currentSlot = i == list.size() - 1;
        if (currentSlot && map.isEmpty())
            break;
        ZKDocumentOptionsEntry entry;
        QString modelWhy;
        entry.browserOptions = modelFromArchive(map.value(kQOBrowserOptionsEntryKey), &modelWhy);
        if (!entry.browserOptions) {
            ZKLog("ZKFileBrowsersManager", "restoreFileBrowsers",
                  QStringLiteral("entry %1 has no readable options (%2); it opens with the default options").arg(i).arg(modelWhy));
            entry.browserOptions = defaultOptionsCopy();
        }
        const QVariant identifier = map.value(kQOWindowIdentifierEntryKey);
        // Anything but a plain UUID string is replaced by a new identifier; the window still
        // opens, but without the settings stored under the old one.
        entry.identifier = identifier.metaType().id() == QMetaType::QString && isUuid(identifier.toString()) ? identifier.toString()
                                                                                                               : newIdentifier();
        if (currentSlot)
            out.current = entry;
        else
            out.windows << entry;
    }
    return out;
}

void ZKFileBrowsersManager::saveFileBrowsers()
{
    QList<ZKFileBrowserDocument *> documents = openDocuments();
    // Reversed, so the document listed first is stored last and is opened last on restoring.
    std::reverse(documents.begin(), documents.end());
    QList<ZKDocumentOptionsEntry> entries;
    for (ZKFileBrowserDocument *document : std::as_const(documents)) {
        // Each document is marked as terminating before its options are collected.
        document->setTerminating(true);
        entries << optionsForDocument(document);
    }
    // Stored windows that have not had their turn yet (a quit right after launch) are kept, in front.
    entries << m_restoreQueue;
    const QByteArray data = archiveEntries(entries, m_current);
    // When archiving fails, the value stored earlier is left in place rather than overwritten with
    // nothing.
    if (!data.isEmpty())
        ZKUserDefaults::standardUserDefaults().setObject(kQODocumentOptionsKey, data);
}

bool ZKFileBrowsersManager::restoreFileBrowsers()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    QList<ZKDocumentOptionsEntry> entries;
    if (defaults.hasStoredValue(kQODocumentOptionsKey)) {
        const QVariant stored = defaults.objectForKey(kQODocumentOptionsKey);
        // Stands as the reason when the stored value is not a byte array and the reader is never
        // called.
        QString why = QStringLiteral("not data");
        const std::optional<StoredWindows> read = stored.metaType().id() == QMetaType::QByteArray
                                                      ? unarchiveEntries(stored.toByteArray(), &why)
                                                      : std::nullopt;
        if (read) {
            entries = read->windows;
            m_current = read->current;
        } else {
            ZKLog("ZKFileBrowsersManager", "restoreFileBrowsers",
                  QStringLiteral("\"%1\" cannot be read (%2); kept as \"%3\", no window restored")
                      .arg(kQODocumentOptionsKey, why, kQODocumentOptionsUnreadableKey));
            // The unreadable value is moved to a second key: it is not lost, and the next launch
            // does not stumble over it again.
            defaults.setObject(kQODocumentOptionsUnreadableKey, stored);
            defaults.removeObjectForKey(kQODocumentOptionsKey);
        }
    } else if (defaults.hasStoredValue(kZKBrowserOptionsModelLegacyKey)) {
        const QVariant stored = defaults.objectForKey(kZKBrowserOptionsModelLegacyKey);
        // The older value may be serialised bytes or already a list. Anything else gives an empty
        // list, and one unreadable model below drops only its own window.
        const QVariant root = stored.metaType().id() == QMetaType::QByteArray ? ZKPropertyList::fromData(stored.toByteArray()) : stored;
        const QVariantList models = root.metaType().id() == QMetaType::QVariantList ? root.toList() : QVariantList();
        for (const QVariant &archive : models) {
            QString why;
            if (ZKBrowserOptionsModelPtr model = modelFromArchive(archive, &why))
                entries << ZKDocumentOptionsEntry{model, newIdentifier()};
            else
                ZKLog("ZKFileBrowsersManager", "restoreFileBrowsers", QStringLiteral("an older window is not readable: %1").arg(why));
        }
        // Removed once read, so the older form is converted a single time; the next save writes
        // the newer one.
        defaults.removeObjectForKey(kZKBrowserOptionsModelLegacyKey);
    }
    // Must be read before the entries are added. A queue that is not empty has a restore under way
    // that will reach the new entries too, and a second start would open windows out of turn.
    const bool idle = m_restoreQueue.isEmpty();
    m_restoreQueue << entries;
    if (entries.isEmpty())
        return false;
    if (idle)
        restoreNextWindow();
    return true;
}

void ZKFileBrowsersManager::restoreNextWindow()
{
    if (m_restoreQueue.isEmpty())
        return;
    // Placed at the front, so that documentOptions() hands out this entry before any other that is
    // pending.
    m_allDocumentsOptions.prepend(m_restoreQueue.takeFirst());
    m_restoringBrowsers = true;
    ZKFileBrowserDocument *document = ZKFileBrowserDocument::makeDocumentAndShow(true);
    m_restoringBrowsers = false;
    // Reads the flag and resets it in one step. It becomes false while windows remain and true
    // again with the last one, ready for another restore. With three windows queued, only the
    // first goes through restoreAfterListing().
    const bool first = std::exchange(m_restoreFirst, m_restoreQueue.isEmpty());
    if (m_restoreQueue.isEmpty())
        return;
    if (first)
        restoreAfterListing(document);
    else
        restoreInNextTurn();
}

void ZKFileBrowsersManager::restoreInNextTurn()
{
    // The zero timer returns control to the event loop between two windows. The generation is
    // captured now, so a turn already scheduled does nothing if m_restoreGeneration has changed by
    // the time it runs.
    QTimer::singleShot(0, qApp, [this, generation = m_restoreGeneration] {
        if (generation == m_restoreGeneration)
            restoreNextWindow();
    });
}

// The next window opens once the document's browser has its listing, or after kRestoreHoldMsec.
void ZKFileBrowsersManager::restoreAfterListing(ZKFileBrowserDocument *document)
{
    // The window can be closed during the wait. A document that is gone, or has no browser, counts
    // as listed, so the rest of the queue is not held up.
    const QPointer<ZKFileBrowserDocument> shown(document);
    const auto listed = [shown] {
        ZKCombiBrowser *browser = shown ? shown->browser() : nullptr;
        return !browser || !browser->isBusy();
    };
    if (listed()) {
        restoreInNextTurn();
        return;
    }
    auto *wait = new QObject(qApp);   // the wait's timer goes with it
    // Shared by the notification callback and the timer. Whichever comes first resets it, so the
    // next window is scheduled only once.
    auto observation = std::make_shared<ZKObservation>();
    const auto next = [this, wait, observation] {
        if (!observation->isActive())
            return;   // the other of the two came first
        observation->reset();
        wait->deleteLater();
        restoreInNextTurn();
    };
    *observation = ZKNotificationCenter::defaultCenter().addObserver(ZKBrowserBusyNotification, nullptr,
                                                                     [listed, next](const ZKNotification &) {
                                                                         // The observer is registered without a particular
                                                                         // object, so the notification may concern another
                                                                         // browser; the document's own state is checked each
                                                                         // time.
                                                                         if (listed())
                                                                             next();
                                                                     });
    // Keeps a slow folder from holding back the other windows. The timer has wait as its context,
    // so deleting that object cancels the call.
    QTimer::singleShot(kRestoreHoldMsec, wait, next);
}


