#pragma once
// Gives a window the title and the represented file of the item it shows, and keeps the title
// in step when the item is renamed or moved by any program.
//
// The title is the item's display name, or its full path when "_FXShowPosixPathInTitle" is YES in
// the user defaults; a folder shared through Samba usershares is titled "name (Shared)". The
// computer root is titled "Computer". An item that no longer exists gets the empty title (the
// window shows "Ombrix" then) and no represented file.
//
// The disk work runs on the listing pool (a slow or hung mount holds one of its threads, never the
// main thread, and the pool is bounded at quit); only the newest update's answer is used. The
// window is touched only on the main thread, and only while the delegate still names it (a setter
// the owner replaced changes nothing). The owner calls clearDelegate() before it lets the setter
// go; a setter destroyed with its delegate set logs it (and asserts in debug builds).

#include "ZKFileDesc.h"
#include "ZKRenameWatcher.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;
class ZKWindowTitleSetter;

class ZKWindowURLSetterDelegate {
public:
    virtual ~ZKWindowURLSetterDelegate() = default;
    // The window to set, or null; answer it only for the setter you hold now.
    virtual QWidget *windowURLSetter_window(ZKWindowTitleSetter *setter) = 0;
};

class ZKWindowTitleSetter : public QObject, public ZKRenameWatcherDelegate {
    Q_OBJECT
public:
    static inline const QString kShowPosixPathKey = QStringLiteral("_FXShowPosixPathInTitle");

    // A setter whose first update runs from the event loop, after the caller's present work.
    static std::unique_ptr<ZKWindowTitleSetter> setter(const ZKFileDescPtr &item, ZKWindowURLSetterDelegate *delegate);
    ~ZKWindowTitleSetter() override;

    void clearDelegate() { m_delegate = nullptr; }
    ZKWindowURLSetterDelegate *delegate() const { return m_delegate; }
    ZKRenameWatcher *renameWatcher() const { return m_renameWatcher.get(); }

    // One update: the disk work on the listing pool, then the window on the main thread.
    void update(const ZKFileDescPtr &item, bool checkShared);
    void renameWatcher_renamed(ZKRenameWatcher *watcher, const ZKFileDescPtr &renamed) override;

    // The title of an item as an update finds it (reads the disk; any thread).
    static QString titleOf(const ZKFileDescPtr &fresh, bool showPosixPath);

private:
    ZKWindowTitleSetter(ZKWindowURLSetterDelegate *delegate);
    void finish(quint64 generation, const ZKFileDescPtr &fresh, const QString &title, bool exists);

    ZKWindowURLSetterDelegate *m_delegate = nullptr;
    std::unique_ptr<ZKRenameWatcher> m_renameWatcher;
    // Counts the updates: an answer that comes back after a newer update began is dropped.
    quint64 m_generation = 0;
};
