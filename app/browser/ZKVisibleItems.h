#pragma once
// The items a view shows, one per row, for a pass over all of them without making a list: either a
// list the view already keeps, or the view's own row array, shared as it stands (the view copies
// the array before changing it while a snapshot holds it, so the snapshot never changes).
//
//   const ZKVisibleItems items = view->sharedVisibleItems();   // main thread, cheap
//   for (qsizetype i = 0; i < items.size(); ++i) use(items[i]);  // any thread while it is held
//
// What a snapshot holds of the view is let go on the main thread, wherever its last copy goes.

#include "ZKFileServerItem.h"
#include "ZKPerform.h"

#include <memory>
#include <utility>

class ZKVisibleItems {
public:
    ZKVisibleItems() = default;
    // A list already made (shared, not copied).
    ZKVisibleItems(ZKFileServerItemList items) : m_list(std::move(items)), m_size(m_list.size()) {}
    // The rows of a shared array: `itemOf(array[i])` is the item of row i.
    template <class Array, class ItemOf>
    static ZKVisibleItems rows(std::shared_ptr<const Array> array, ItemOf itemOf)
    {
        struct Held final : Rows {
            Held(std::shared_ptr<const Array> a, ItemOf f) : array(std::move(a)), itemOf(std::move(f)) {}
            const ZKFileServerItemPtr &at(qsizetype row) const override { return itemOf((*array)[size_t(row)]); }
            std::shared_ptr<const Array> array;
            ItemOf itemOf;
        };
        ZKVisibleItems out;
        out.m_size = array ? qsizetype(array->size()) : 0;
        if (out.m_size > 0)
            out.m_rows = std::shared_ptr<const Rows>(new Held(std::move(array), std::move(itemOf)), [](const Rows *r) {
                if (ZKPerform::isMainThread())
                    delete r;
                else
                    ZKPerform::onMainThread([r] { delete r; });
            });
        return out;
    }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const ZKFileServerItemPtr &operator[](qsizetype row) const { return m_rows ? m_rows->at(row) : m_list[row]; }
    // The items as a list (made now for a shared array).
    ZKFileServerItemList toList() const
    {
        if (!m_rows)
            return m_list;
        ZKFileServerItemList out;
        out.reserve(m_size);
        for (qsizetype i = 0; i < m_size; ++i)
            out.append(m_rows->at(i));
        return out;
    }

private:
    struct Rows {
        virtual ~Rows() = default;
        virtual const ZKFileServerItemPtr &at(qsizetype row) const = 0;
    };
    std::shared_ptr<const Rows> m_rows;
    ZKFileServerItemList m_list;
    qsizetype m_size = 0;
};
