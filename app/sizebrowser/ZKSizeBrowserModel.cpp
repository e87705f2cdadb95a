/*
 * Connects a walk that runs on other threads with a window on the main thread, and tracks removals
 * until their actions end. Progress is polled: a timer compares the walker's generation with the
 * last one shown and calls the batch function when they differ. A removal goes from removeWhile()
 * into m_pending, and tokenEnded() takes it out again, restoring the node on failure.
 */
#include "ZKSizeBrowserModel.h"

#include "ZKItemDetails.h"
#include "ZKLocalizedString.h"
#include "ZKPerform.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <algorithm>

ZKSizeBrowserModel::ZKSizeBrowserModel(const ZKFileDescPtr &folder, QObject *parent)
    : QObject(parent), m_folder(folder), m_walker(std::make_unique<ZKSizeWalker>(folder->nativePath()))
{
    auto &nc = ZKNotificationCenter::defaultCenter();
    // Both observers lead to tokenEnded(), which ignores tokens that are not in m_pending, such as
    // those of other windows.
    m_ok = nc.addObserver(kActionTokenNotificationName, nullptr, [this](const ZKNotification &n) {
        tokenEnded(ZKActionTokenFromUserInfo(n.userInfo), false);
    });
    m_failed = nc.addObserver(kActionTokenFailedNotificationName, nullptr, [this](const ZKNotification &n) {
        tokenEnded(ZKActionTokenFromUserInfo(n.userInfo), true);
    });
}

ZKSizeBrowserModel::~ZKSizeBrowserModel()
{
    m_walker->stop();
}

QString ZKSizeBrowserModel::windowTitle() const
{
    return ZKLocalizedString(QStringLiteral("Size Browser"), QStringLiteral("menuBar")) + QStringLiteral(": \"")
           + m_folder->displayName() + QLatin1Char('"');
}

void ZKSizeBrowserModel::start(std::function<void()> batch, std::function<void()> finished, int threads)
{
    m_batch = std::move(batch);
    m_timer = new QTimer(this);
    m_timer->setInterval(kBatchIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ZKSizeBrowserModel::pollBatch);
    m_timer->start();
    // The callbacks hold a guard and not this, because the model can be gone by the time the main
    // thread runs them.
    QPointer<ZKSizeBrowserModel> guard(this);
    ZKSizeWalker::Callbacks callbacks;
    callbacks.rootListed = [guard] {
        ZKPerform::onMainThread([guard] {
            if (guard)
                guard->pollBatch();
        });
    };
    callbacks.finished = [guard, finished = std::move(finished)](bool) {
        ZKPerform::onMainThread([guard, finished] {
            if (!guard)
                return;
            // A last poll before the timer stops, so changes since the previous tick are shown
            // before finished() runs.
            guard->pollBatch();
            guard->m_timer->stop();
            if (finished)
                finished();
        });
    };
    m_walker->start(std::move(callbacks), threads);
}

void ZKSizeBrowserModel::pollBatch()
{
    const quint64 generation = m_walker->generation();
    if (generation == m_shownGeneration)
        return;
    // Stored before the batch runs, so a change made during it differs again at the next poll.
    m_shownGeneration = generation;
    if (m_batch)
        m_batch();
}

void ZKSizeBrowserModel::sortedChildren(const ZKSizeNode *folder, std::vector<ZKSizeNode *> &out)
{
    out.clear();
    for (ZKSizeNode &c : folder->children())
        if (!c.isRemoved())
            out.push_back(&c);
    // Keys read once: the walk goes on changing the sizes while this sorts.
    std::vector<std::pair<quint64, ZKSizeNode *>> keyed;
    keyed.reserve(out.size());
    // Uncounted nodes get the largest key and so come first. With a and b at 10 bytes and c
    // uncounted, the order is c, b, a.
    for (ZKSizeNode *c : out)
        keyed.emplace_back(c->isCounted() ? c->bytes() : ~0ull, c);
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        return qstrcmp(a.second->nameBytes(), b.second->nameBytes()) > 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        out[i] = keyed[i].second;
}

QString ZKSizeBrowserModel::sizeText(const ZKSizeNode *node)
{
    // Tested before isCounted(), so a mount point never shows as "--" here.
    if (node->kind() == ZKSizeNode::OtherVolume)
        return ZKLocalizedString(QStringLiteral("other volume"));
    if (!node->isCounted())
        return QStringLiteral("--");
    return ZKItemDetails::sizeText(qint64(node->bytes()));
}

QString ZKSizeBrowserModel::infoText(const ZKSizeNode *node)
{
    if (!node->isCounted())
        return QStringLiteral("--");
    // The two-argument arg() fills both places in one pass, so a percent sign in the first text is
    // not taken for a place marker.
    return QStringLiteral("%1 (%2)").arg(sizeText(node),
                                         ZKLocalizedString(QStringLiteral("%1 bytes")).arg(QLocale().toString(node->bytes())));
}

ZKFileDescPtr ZKSizeBrowserModel::descOf(const ZKSizeNode *node)
{
    return ZKFileDesc::descNoResolve(node->path());
}

bool ZKSizeBrowserModel::removeWhile(ZKSizeNode *node, const ZKActionTokenPtr &token)
{
    // The walker is asked last, so a null node or token leaves the tree untouched.
    if (!node || !token || !m_walker->remove(node))
        return false;
    // Entered before the signal, because the window's slot asks isPending() while it updates the
    // toolbar.
    m_pending.insert(token.get(), {token, node});
    Q_EMIT treeChanged();
    return true;
}

bool ZKSizeBrowserModel::isPending(const ZKSizeNode *node) const
{
    // The hash is keyed by token, so finding a node means going through the entries.
    for (const auto &entry : m_pending)
        if (entry.second == node)
            return true;
    return false;
}

void ZKSizeBrowserModel::tokenEnded(const ZKActionTokenPtr &token, bool failed)
{
    const auto it = m_pending.find(token.get());
    if (it == m_pending.end())
        return;
    // Copied out because erase() invalidates the iterator. The entry goes before the signal, so a
    // restored node can be removed again at once, and a second report for the same token finds
    // nothing.
    ZKSizeNode *node = it->second;
    m_pending.erase(it);
    // A success that did nothing is no success: the item is still there.
    if (failed || !token->completedSuccessfully())
        m_walker->restore(node);
    Q_EMIT treeChanged();
}
