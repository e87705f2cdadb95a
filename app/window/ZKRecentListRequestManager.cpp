/*
 * Keeps a tab's two history lists and moves places between them as the tab steps back and forward.
 * A step only takes its answer out of a list and remembers it; the place returns to the back list
 * when the tab shows it and calls addRecent(), which by that memory knows a step from a fresh
 * visit. Steps and menus first ask validity(), which hands the disk checks to a small thread pool
 * and waits for them up to one shared deadline.
 */
#include "ZKRecentListRequestManager.h"

#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMutex>
#include <QRunnable>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <vector>

namespace {
std::function<bool(const ZKFileServerRequestPtr &)> &validityCheck()
{
    // The empty function stands for the disk check; a function set here takes its place entirely,
    // the computer test in checkOnDisk() included.
    static std::function<bool(const ZKFileServerRequestPtr &)> check;
    return check;
}

bool checkOnDisk(const ZKFileServerRequestPtr &request)
{
    if (const auto &check = validityCheck())
        return check(request);
    const ZKFileDescPtr &dir = request->directory();
    return dir->isComputer() || dir->stillExists();
}

// Checks that may hang (a mount that stopped answering) run here, never on the main thread; a
// hung check holds one of these threads, not the window.
QThreadPool &checkPool()
{
    // Allocated once and not deleted, because a QThreadPool's destructor waits for its running
    // threads and one hung check would then hold up the program's exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // With eight checks hung, later ones wait in the queue, miss their deadline and so count
        // as valid.
        p->setMaxThreadCount(8);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

// What the workers fill in; shared so that a check answering after the deadline writes into
// memory that still exists.
struct Batch {
    QMutex mutex;
    QWaitCondition done;
    qsizetype pending = 0;
    std::vector<int> results;   // -1 not answered, 0 gone, 1 there
};
} // namespace

bool ZKRecentListRequestManager::isValidRequest(const ZKFileServerRequestPtr &request)
{
    return validity({request}).value(0, false);
}

QList<bool> ZKRecentListRequestManager::validity(const QList<ZKFileServerRequestPtr> &requests)
{
    QList<bool> answers(requests.size(), false);
    auto batch = std::make_shared<Batch>();
    batch->results.assign(size_t(requests.size()), -1);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const ZKFileServerRequestPtr &r = requests.at(i);
        // Requests without a place are answered as gone here, and the computer as there, so
        // neither costs a worker or any waiting.
        if (!r || r->isNull() || !r->directory()) {
            batch->results[size_t(i)] = 0;
            continue;
        }
        if (r->directory()->isComputer()) {
            batch->results[size_t(i)] = 1;
            continue;
        }
        ++batch->pending;
        checkPool().start([batch, r, i] {
            const bool valid = checkOnDisk(r);
            QMutexLocker lock(&batch->mutex);
            batch->results[size_t(i)] = valid ? 1 : 0;
            if (--batch->pending == 0)
                batch->done.wakeAll();
        });
    }
    {
        // A deadline rather than a timeout: waking early and waiting again does not extend the
        // total time.
        QDeadlineTimer deadline(kValidityDeadlineMsec);
        QMutexLocker lock(&batch->mutex);
        while (batch->pending > 0)
            if (!batch->done.wait(&batch->mutex, deadline))
                break;
        // Read with the mutex held, since a late worker may still be writing its result. A result
        // still at -1 differs from 0 and so comes out as valid.
        for (qsizetype i = 0; i < requests.size(); ++i)
            answers[i] = batch->results[size_t(i)] != 0;   // not answered in time: valid
    }
    return answers;
}

void ZKRecentListRequestManager::setValidityCheck(std::function<bool(const ZKFileServerRequestPtr &)> check)
{
    validityCheck() = std::move(check);
}

QString ZKRecentListRequestManager::menuTitle(const ZKFileServerRequestPtr &request)
{
    if (request && request->isSearch())
        return ZKLocalizedString(QStringLiteral("Find: ")) + QLatin1Char('"') + request->searchString() + QLatin1Char('"');
    const ZKFileDescPtr dir = request ? request->directory() : nullptr;
    if (!dir)
        return {};
    if (dir->isComputer())
        return ZKLocalizedString(QStringLiteral("Computer"));
    if (dir->path() == QLatin1String("/"))
        return dir->displayName();
    return dir->path();
}

ZKFileServerRequestPtr ZKRecentListRequestManager::requestOfMenuItem(const QAction *item)
{
    return item ? item->data().value<ZKFileServerRequestPtr>() : nullptr;
}

QMenu *ZKRecentListRequestManager::recentMenu(bool back, const QString &action, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (back)
        verifyBackButtonRequests();
    else
        verifyForwardButtonRequests();
    QFont font = menu->font();
    font.setPointSizeF(10);
    const QList<ZKFileServerRequestPtr> &list = back ? m_back : m_forward;
    // Newest first; the back list's newest is the present place.
    for (qsizetype i = list.size() - 1 - (back ? 1 : 0); i >= 0; --i) {
        const ZKFileServerRequestPtr &request = list.at(i);
        QAction *item = menu->addAction(menuTitle(request));
        item->setFont(font);
        item->setData(QVariant::fromValue(request));
        ZKSetMenuItemAction(item, action);
    }
    return menu;
}

void ZKRecentListRequestManager::addRecent(const ZKFileServerRequestPtr &request)
{
    if (!request || request->isNull())
        return;
    ZKFileServerRequestPtr copy = request->copy();
    // A reload stops here, before the forward list and the remembered step are touched.
    if (!m_back.isEmpty() && m_back.last()->isLocationEqual(copy))
        return;
    m_back.append(copy);
    while (m_back.size() > kMaxBackRequests)
        m_back.removeFirst();
    // After a step the remembered request equals the listing now shown, and the forward list is
    // kept. Going anywhere else starts a new branch, so the forward places no longer follow from
    // it and are cleared.
    const bool stepping = m_lastBackButtonRequest && m_lastBackButtonRequest->isLocationEqual(copy);
    if (!stepping)
        m_forward.clear();
    m_lastBackButtonRequest.reset();
}

ZKFileServerRequestPtr ZKRecentListRequestManager::getBack()
{
    if (!hasBack())
        return nullptr;
    // One check of every place, all with one deadline.
    const QList<bool> valid = validity(m_back);
    qsizetype found = -1;
    // Starts at the last but one, as the last is the present place. With A, B, C in the list and B
    // gone, it passes B and finds A at index 0.
    for (qsizetype i = m_back.size() - 2; i >= 0; --i)
        if (valid.at(i)) {
            found = i;
            break;
        }
    if (found < 0) {
        // Nothing earlier can be gone back to: the place still shown stays in the history.
        return nullptr;
    }
    const ZKFileServerRequestPtr present = m_back.last();
    const bool presentValid = valid.last();
    const ZKFileServerRequestPtr answer = m_back.at(found);
    // In that example the back list ends up empty, C goes to the forward list and A is returned;
    // addRecent(A) then makes A the present place again.
    m_back.resize(found);   // the answer and every later place leave the back list
    if (presentValid) {
        if (m_forward.size() >= kMaxForwardRequests)
            m_forward.removeFirst();
        m_forward.append(present);
    }
    m_lastBackButtonRequest = answer;
    return answer;
}

ZKFileServerRequestPtr ZKRecentListRequestManager::getForward()
{
    // The answers are taken once for the whole list. Because the list shrinks only from its end,
    // their indexes still fit the entries left.
    const QList<bool> valid = validity(m_forward);
    for (qsizetype i = m_forward.size() - 1; i >= 0; --i) {
        const ZKFileServerRequestPtr candidate = m_forward.at(i);
        // Cut before the test, so the answer leaves the list and so does each invalid place met
        // before it. The present place needs no move, being in the back list already.
        m_forward.resize(i);
        if (valid.at(i)) {
            m_lastBackButtonRequest = candidate;
            return candidate;
        }
    }
    return nullptr;
}

namespace {
void dropInvalid(QList<ZKFileServerRequestPtr> &list)
{
    const QList<bool> valid = ZKRecentListRequestManager::validity(list);
    QList<ZKFileServerRequestPtr> kept;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (valid.at(i))
            kept.append(list.at(i));
    list = kept;
}
} // namespace

void ZKRecentListRequestManager::verifyBackButtonRequests()
{
    dropInvalid(m_back);
}

void ZKRecentListRequestManager::verifyForwardButtonRequests()
{
    dropInvalid(m_forward);
}
