#pragma once
// The link between a tab bar and its owner: the owner is the delegate (non-owning, cleared by the
// owner), the bar listens for reload requests. Main thread only.

#include "ZKTabBarItem.h"

#include <QObject>

class ZKTabBarDelegateMgr : public QObject {
    Q_OBJECT
public:
    explicit ZKTabBarDelegateMgr(QObject *parent = nullptr) : QObject(parent) {}

    ZKTabBarDelegateProtocol *delegate() const { return m_delegate; }
    void setDelegate(ZKTabBarDelegateProtocol *delegate) { m_delegate = delegate; }
    void clearDelegate() { m_delegate = nullptr; }

    // The owner's tabs or titles changed: the bar asks for its items again.
    void reloadTabBar() { Q_EMIT reloadRequested(); }

Q_SIGNALS:
    void reloadRequested();

private:
    ZKTabBarDelegateProtocol *m_delegate = nullptr;
};
