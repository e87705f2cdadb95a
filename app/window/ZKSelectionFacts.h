#pragma once
// What menu and toolbar validation asks about a browser's selection, worked out once per
// selection generation (BrowserModel::selectionGeneration) instead of at every validation.
//
// A small selection is looked at on the spot. A large one (more than kBackgroundThreshold items)
// is gathered in a turn of the event loop of its own, after the validation that asked, and looked
// at on a worker thread: until the answer arrives the facts say not ready (with the count), the
// commands that need them validate disabled, and factsReady() then asks for validation again.
// Main thread only, except the worker's look at its own copy of the descriptors.

#include "ZKFileDesc.h"

#include <QObject>
#include <QPointer>
#include <memory>

class Browser;
class BrowserModel;

struct ZKSelectionFacts {
    bool ready = true;                  // false while a large selection is still looked at
    qsizetype count = 0;                // items selected
    bool directorySelected = false;     // a folder among them (aliases resolved, packages are not folders)
    bool unmodifiableSelected = false;  // an item that cannot be changed (locked items do not count, home folders do)
    bool anyExpandable = false;         // an archive or image that can be expanded
    bool allExpandable = false;         // every item is one (false with nothing selected)

    // The facts of a list of descriptors (reads attributes; may resolve links on disk).
    static ZKSelectionFacts of(const ZKFileDescList &descs);
};

class ZKSelectionFactsCache : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kBackgroundThreshold = 2000;

    explicit ZKSelectionFactsCache(QObject *parent = nullptr);
    ~ZKSelectionFactsCache() override;

    // The facts of the browser's selection now; default (empty) facts for no browser.
    ZKSelectionFacts facts(Browser *browser);
    // How many times facts were worked out (for tests and the benchmark).
    int computations() const { return m_computations; }

Q_SIGNALS:
    // A large selection's facts arrived.
    void factsReady();

private:
    void gather(BrowserModel *model, quint64 generation);

    struct Entry {
        const void *model = nullptr;
        quint64 generation = 0;
        ZKSelectionFacts facts;
    };
    Entry m_entries[2];   // the two panes' browsers
    int m_next = 0;
    int m_computations = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
