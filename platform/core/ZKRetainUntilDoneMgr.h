#pragma once
// Keeps objects alive that nobody else owns until they say they are done: windows, panels and
// tasks retain themselves here when created and release themselves when they close or finish.
// Main thread only.

#include "ZKSingleton.h"

#include <QObject>
#include <memory>
#include <unordered_map>

class ZKRetainUntilDoneMgr : public ZKSingleton<ZKRetainUntilDoneMgr> {
public:
    void retain(std::shared_ptr<void> object);
    // Takes ownership of a QObject; release() deletes it later on the event loop.
    void retain(QObject *object);
    void release(const void *object);
    bool isRetained(const void *object) const;
    size_t count() const { return m_objects.size() + m_qobjects.size(); }

private:
    friend ZKSingleton;
    ZKRetainUntilDoneMgr() = default;
    std::unordered_map<const void *, std::shared_ptr<void>> m_objects;
    std::unordered_map<const void *, QObject *> m_qobjects;
};
