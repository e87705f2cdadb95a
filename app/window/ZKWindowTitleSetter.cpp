/*
 * Works out a window's title and file path off the main thread and applies them on it. An update
 * raises the generation, drops the rename watcher and, unless the item is null or the computer
 * root, reads the disk on the listing pool. The answer returns through the event loop to finish(),
 * which discards it when a newer update has begun. For an item that exists, finish() also starts a
 * new watcher, and its rename report begins the next update.
 */
#include "ZKWindowTitleSetter.h"

#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKListingPool.h"
#include "ZKUserDefaults.h"
#include "ZKUsershares.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

std::unique_ptr<ZKWindowTitleSetter> ZKWindowTitleSetter::setter(const ZKFileDescPtr &item, ZKWindowURLSetterDelegate *delegate)
{
    std::unique_ptr<ZKWindowTitleSetter> s(new ZKWindowTitleSetter(delegate));
    // The setter is also the context object of the queued call, so Qt drops the call if the setter
    // is destroyed before the event loop reaches it.
    QMetaObject::invokeMethod(s.get(), [setter = s.get(), item] { setter->update(item, true); }, Qt::QueuedConnection);
    return s;
}

ZKWindowTitleSetter::ZKWindowTitleSetter(ZKWindowURLSetterDelegate *delegate)
    : m_delegate(delegate)
{
}

ZKWindowTitleSetter::~ZKWindowTitleSetter()
{
    if (m_delegate) {
        ZKLog("ZKWindowTitleSetter", "dealloc", QStringLiteral("must call clearDelegate"));
        Q_ASSERT_X(false, "ZKWindowTitleSetter", "must call clearDelegate");
    }
    if (m_renameWatcher)
        m_renameWatcher->clearDelegate();
    m_renameWatcher.reset();
}

QString ZKWindowTitleSetter::titleOf(const ZKFileDescPtr &fresh, bool showPosixPath)
{
    if (!fresh || !fresh->stillExists())
        return {};
    QString title = showPosixPath ? fresh->path() : fresh->displayName();
    if (!title.isEmpty() && ZKUsershares::isSharedDirectory(fresh))
        title = QStringLiteral("%1 (%2)").arg(title, ZKLocalizedString(QStringLiteral("Shared"), QStringLiteral("modulePlugins")));
    return title;
}

void ZKWindowTitleSetter::update(const ZKFileDescPtr &item, bool)
{
    const quint64 generation = ++m_generation;
    if (m_renameWatcher)
        m_renameWatcher->clearDelegate();
    m_renameWatcher.reset();
    if (!item)
        return;
    if (item->isComputer()) {
        if (QWidget *window = m_delegate ? m_delegate->windowURLSetter_window(this) : nullptr) {
            window->setWindowTitle(ZKLocalizedString(QStringLiteral("Computer")));
            window->setWindowFilePath(QString());
        }
        return;
    }
    const bool showPosixPath = ZKUserDefaults::standardUserDefaults().boolForKey(kShowPosixPathKey);
    QPointer<ZKWindowTitleSetter> self(this);
    ZKListingPool::run([self, generation, item, showPosixPath] {
        const ZKFileDescPtr fresh = item->freshDesc();
        const bool exists = fresh && fresh->stillExists();
        const QString title = exists ? titleOf(fresh, showPosixPath) : QString();
        // The application is the context because the setter may be gone when the worker gets here;
        // the guarded pointer is tested on the main thread, just before use.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, fresh, title, exists] {
                if (self)
                    self->finish(generation, fresh, title, exists);
            },
            Qt::QueuedConnection);
    });
}

void ZKWindowTitleSetter::finish(quint64 generation, const ZKFileDescPtr &fresh, const QString &title, bool exists)
{
    if (generation != m_generation)
        return;   // a newer update is on its way
    QWidget *window = m_delegate ? m_delegate->windowURLSetter_window(this) : nullptr;
    if (!fresh || !window)
        return;
    // An item that is gone gets no watcher, so a later title can come only from another update()
    // call.
    if (exists)
        m_renameWatcher = ZKRenameWatcher::watcher(fresh, this);
    window->setWindowFilePath(exists ? fresh->path() : QString());
    // The window manager shows the program's name rather than nothing.
    window->setWindowTitle(title.isEmpty() ? QStringLiteral("Ombrix") : title);
}

void ZKWindowTitleSetter::renameWatcher_renamed(ZKRenameWatcher *, const ZKFileDescPtr &renamed)
{
    update(renamed, false);
}
