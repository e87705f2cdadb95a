#pragma once
// A view's selection handed to another thread without a pass over the selected rows: the count at
// once, the descriptors (not resolving aliases) made later, by whoever takes them, from what the
// view shares unchanged (its item list and the selected row runs or bits, copied on write).
//
//   ZKSelectionHandOver sel = browser->selectionHandOver();     // main thread, cheap
//   worker: ZKFileDescList descs = sel.descs();                  // any thread
//
// What the maker holds (items, rows of the view) is let go on the main thread, wherever the last
// copy of the hand-over goes.

#include "ZKFileDesc.h"
#include "ZKPerform.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class ZKSelectionHandOver {
public:
    using Maker = std::function<ZKFileDescList()>;

    ZKSelectionHandOver() = default;
    // A selection already made.
    static ZKSelectionHandOver of(ZKFileDescList descs)
    {
        ZKSelectionHandOver out;
        out.m_count = descs.size();
        out.m_descs = std::move(descs);
        out.m_made = true;
        return out;
    }
    // `count` selected rows (0 exactly when nothing is selected) whose items `make` will list, on
    // any thread; rows that hold no item (group headings) are left out of the list.
    static ZKSelectionHandOver later(qsizetype count, Maker make)
    {
        ZKSelectionHandOver out;
        out.m_count = count;
        if (count > 0 && make)
            out.m_maker = std::shared_ptr<Maker>(new Maker(std::move(make)), [](Maker *m) {
                if (ZKPerform::isMainThread())
                    delete m;
                else
                    ZKPerform::onMainThread([m] { delete m; });
            });
        else
            out.m_made = true;
        return out;
    }

    // Selected row ranges (first, last) sorted, overlapping and touching ones made one; the number
    // of rows they hold.
    using Runs = std::vector<std::pair<qsizetype, qsizetype>>;
    static qsizetype mergeRuns(Runs &runs)
    {
        std::sort(runs.begin(), runs.end());
        size_t merged = 0;
        for (size_t k = 0; k < runs.size(); ++k) {
            if (merged > 0 && runs[k].first <= runs[merged - 1].second + 1)
                runs[merged - 1].second = std::max(runs[merged - 1].second, runs[k].second);
            else
                runs[merged++] = runs[k];
        }
        runs.resize(merged);
        qsizetype rows = 0;
        for (const auto &[first, last] : runs)
            rows += last - first + 1;
        return rows;
    }

    qsizetype count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // The selected items' descriptors, in the view's order. Any thread; the list is made once.
    const ZKFileDescList &descs()
    {
        if (!m_made) {
            m_descs = m_maker ? (*m_maker)() : ZKFileDescList();
            m_maker.reset();
            m_made = true;
        }
        return m_descs;
    }

private:
    qsizetype m_count = 0;
    bool m_made = false;
    ZKFileDescList m_descs;
    std::shared_ptr<Maker> m_maker;
};
