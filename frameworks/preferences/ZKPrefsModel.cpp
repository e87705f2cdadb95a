/*
 * Makes the rows once, in ascending order, and tracks the selected number. The list gives the
 * order and the map the lookup by number, both sharing the same row objects.
 */
#include "ZKPrefsModel.h"

#include <algorithm>

std::unique_ptr<ZKPrefsModel> ZKPrefsModel::model(const QList<int> &identifiers)
{
    auto m = std::make_unique<ZKPrefsModel>();
    QList<int> sorted = identifiers;
    std::sort(sorted.begin(), sorted.end());
    for (int identifier : sorted) {
        // The map also filters out repeats: 6, 2, 6, 12 gives rows 2 and 6.
        if (identifier < 0 || identifier >= ZKPrefsTableModel::kFeatureCount || m->m_modelDictionary.contains(identifier))
            continue;
        auto row = ZKPrefsTableModel::model(identifier);
        m->m_tableContents << row;
        m->m_modelDictionary.insert(identifier, row);
    }
    return m;
}

void ZKPrefsModel::setSelectedIndex(int identifier)
{
    const int selected = m_modelDictionary.contains(identifier) ? identifier : -1;
    // Choosing the current row again does not call the observer, so an observer may set the same
    // number without looping.
    if (selected == m_selectedIndex)
        return;
    m_selectedIndex = selected;
    if (m_observer)
        m_observer();
}
