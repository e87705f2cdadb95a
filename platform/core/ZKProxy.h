#pragma once
// A handle that holds an object without owning it. object() answers it until invalidate();
// then nullptr. Owners share one proxy with the objects that point back at them
// (std::shared_ptr<ZKProxy<T>>) and invalidate it when they go away.

#include <memory>

template <class T>
class ZKProxy {
public:
    explicit ZKProxy(T *object) : m_object(object) {}
    static std::shared_ptr<ZKProxy> proxy(T *object) { return std::make_shared<ZKProxy>(object); }
    T *object() const { return m_object; }
    void invalidate() { m_object = nullptr; }

private:
    T *m_object;
};
