#pragma once
// A request to list one folder, or to search folders (by name, or by name and content), and the
// selection to apply when its listing arrives.
//
// Requests are shared, immutable in their location and compared by location (isLocationEqual):
// two requests for the same folder share one listing in a server; two searches are the same
// location when they look for the same text the same way in the same folders. The selection spec
// is the only part that changes (main thread only).

#include "ZKFileDesc.h"
#include "ZKFindFileParam.h"
#include "ZKSavedSearch.h"
#include "ZKSpotlightPredicate.h"

#include <memory>

class ZKSelectionSpec;
class ZKFileServerRequest;
using ZKSelectionSpecPtr = std::shared_ptr<const ZKSelectionSpec>;
using ZKFileServerRequestPtr = std::shared_ptr<ZKFileServerRequest>;

// Items to select once a listing is delivered.
class ZKSelectionSpec {
public:
    static ZKSelectionSpecPtr spec(const ZKFileDescList &descs, bool optional = false);
    const ZKFileDescList &selection() const { return m_selection; }
    // An optional selection is applied only when the view has no selection of its own to restore.
    bool isOptional() const { return m_optional; }
    bool isEqualToDescs(const ZKFileDescList &descs, bool matchOrder) const;

private:
    ZKFileDescList m_selection;
    bool m_optional = false;
};

class ZKFileServerRequest {
public:
    enum Type { Null = 0, Directory = 1, Find = 2, Spotlight = 3 };

    // Lists nothing; a server answers it with no items and never lists it.
    static ZKFileServerRequestPtr nullRequest();
    // Null for a null descriptor. The computer root lists the mounted volumes.
    static ZKFileServerRequestPtr requestWithDirectory(const ZKFileDescPtr &dir);
    // Null for a null parameter or predicate. A search has no directory().
    static ZKFileServerRequestPtr requestWithFind(const ZKFindFileParamPtr &param);
    static ZKFileServerRequestPtr requestWithSpotlight(const ZKSpotlightPredicatePtr &predicate);
    // The search of a saved search file, which the request keeps (savedSearchFile()).
    static ZKFileServerRequestPtr requestWithSavedSearch(const ZKSavedSearchPtr &search);

    int type() const { return m_type; }
    bool isNull() const { return m_type == Null; }
    bool isSearch() const { return m_type == Find || m_type == Spotlight; }
    const ZKFileDescPtr &directory() const { return m_directory; }
    const ZKFindFileParamPtr &findParam() const { return m_findParam; }
    const ZKSpotlightPredicatePtr &spotlightPredicate() const { return m_predicate; }
    // The saved search file the request was made from (null for any other).
    const ZKFileDescPtr &savedSearchFile() const { return m_savedSearchFile; }
    // The folders a search looks in (none for a folder's request), and the text it looks for.
    ZKFileDescList searchLocations() const;
    QString searchString() const;
    // The folder's shown name; a search's text.
    QString displayName() const;

    // Same folder: the same path, or (when both folders' attributes are already known) the same
    // node. Never reads the disk, so it is safe on the main thread with a hung mount about.
    bool isLocationEqual(const ZKFileServerRequestPtr &other) const;
    // Same folder and the same selection spec (descriptors in the same order).
    bool isEqualTo(const ZKFileServerRequestPtr &other) const;
    ZKFileServerRequestPtr copy() const;

    const ZKSelectionSpecPtr &selectionSpec() const { return m_selectionSpec; }
    void setSelectionSpec(ZKSelectionSpecPtr spec) { m_selectionSpec = std::move(spec); }

    ZKFileServerRequest(int type, ZKFileDescPtr dir) : m_type(type), m_directory(std::move(dir)) {}

private:
    int m_type;
    ZKFileDescPtr m_directory;
    ZKFindFileParamPtr m_findParam;
    ZKSpotlightPredicatePtr m_predicate;
    ZKFileDescPtr m_savedSearchFile;
    ZKSelectionSpecPtr m_selectionSpec;
};
