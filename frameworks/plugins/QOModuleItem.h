#pragma once
// A row of a module's list (the sidebar, the selection path, running applications, recent folders
// and documents), as the module's host sees it when it makes the row's context menu: the item the
// row shows, and for a running application that application (its ".desktop" launcher, as the list
// of running applications gives it). Either may be null.

#include "ZKFileDesc.h"

class QOModuleItem {
public:
    virtual ~QOModuleItem() = default;
    virtual ZKFileDescPtr desc() const = 0;
    virtual ZKFileDescPtr application() const { return nullptr; }
};

// A row made of its two values, for modules whose rows are no objects of their own.
class QOModuleItemValue : public QOModuleItem {
public:
    explicit QOModuleItemValue(ZKFileDescPtr desc, ZKFileDescPtr application = nullptr)
        : m_desc(std::move(desc)), m_application(std::move(application))
    {
    }
    ZKFileDescPtr desc() const override { return m_desc; }
    ZKFileDescPtr application() const override { return m_application; }

private:
    ZKFileDescPtr m_desc;
    ZKFileDescPtr m_application;
};
