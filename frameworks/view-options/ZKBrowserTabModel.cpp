/*
 * Turns tabs into keyed archives and back, singly or as lists; copying takes the same route, so
 * whatever archive() leaves out is missing from a copy.
 */
#include "ZKBrowserTabModel.h"

#include "ZKLog.h"

#include "ZKUserDefaults.h"

namespace {
const QString kBrowserStyle = QStringLiteral("BrowserStyle");
const QString kPath = QStringLiteral("Path");
} // namespace

ZKBrowserTabModelPtr ZKBrowserTabModel::create()
{
    ZKBrowserTabModelPtr t(new ZKBrowserTabModel);
    // Read once, at creation: a later change of the user default leaves existing tabs as they are.
    t->m_browserStyle = int(ZKUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("kZKNewWindowsViewType")));
    return t;
}

ZKBrowserTabModelPtr ZKBrowserTabModel::fromCoder(const ZKKeyedUnarchiver &coder)
{
    // Starts from a plain object, not from create(): a missing style stays 0.
    ZKBrowserTabModelPtr t(new ZKBrowserTabModel);
    t->m_browserStyle = int(coder.decodeInteger(kBrowserStyle, 0));
    t->m_path = coder.decodeString(kPath);
    return t;
}

ZKKeyedArchiver ZKBrowserTabModel::archive() const
{
    ZKKeyedArchiver coder(staticClassName());
    coder.encode(kBrowserStyle, qint64(m_browserStyle));
    // Only a null path is left out; an empty but non-null one is still written.
    if (!m_path.isNull())
        coder.encode(kPath, m_path);
    return coder;
}

ZKBrowserTabModelPtr ZKBrowserTabModel::copy() const
{
    auto coder = ZKKeyedUnarchiver::open(archive().archive(), staticClassName());
    // Callers must be ready for nullptr, which comes back when the fresh archive cannot be opened.
    return coder ? fromCoder(*coder) : nullptr;
}

QVariantList ZKBrowserTabModel::archiveTabs(const QList<ZKBrowserTabModelPtr> &tabs)
{
    QVariantList out;
    out.reserve(tabs.size());
    // Null entries are dropped, so later tabs move up: from [A, null, B], B goes from index 2 to
    // 1.
    for (const auto &t : tabs)
        if (t)
            out.append(t->archive().archive());
    return out;
}

QList<ZKBrowserTabModelPtr> ZKBrowserTabModel::unarchiveTabs(const QVariantList &archives, const QString &owner)
{
    QList<ZKBrowserTabModelPtr> tabs;
    for (const QVariant &v : archives) {
        QString why;
        if (auto tab = ZKKeyedUnarchiver::open(v, staticClassName(), &why))
            tabs.append(fromCoder(*tab));
        else
            ZKLog("ZKBrowserTabModel", "unarchiveTabs", QStringLiteral("skipped a tab of %1: %2").arg(owner, why));
    }
    return tabs;
}
