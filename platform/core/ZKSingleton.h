#pragma once
// Managers that live as long as the application: created on first use, never destroyed
// (other long-lived objects may still call them while the process ends).
//
//   class ZKThingMgr : public ZKSingleton<ZKThingMgr> { friend ZKSingleton; ZKThingMgr(); ... };
//   ZKThingMgr::sharedInstance().doIt();

template <class T>
class ZKSingleton {
public:
    static T &sharedInstance()
    {
        static T *instance = new T();
        return *instance;
    }

protected:
    ZKSingleton() = default;
    ~ZKSingleton() = default;
    ZKSingleton(const ZKSingleton &) = delete;
    ZKSingleton &operator=(const ZKSingleton &) = delete;
};
