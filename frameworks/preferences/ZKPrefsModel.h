#pragma once
// The Features table's model: its rows in the order of their numbers and the selected row. Only
// the sub-panes that the window can show are rows; the selection is a sub-pane number.

#include "ZKPrefsTableModel.h"

#include <QList>
#include <QMap>
#include <functional>
#include <memory>

class ZKPrefsModel {
public:
    // A model with a row for each of `identifiers` (sub-pane numbers 0–11; others are left out).
    static std::unique_ptr<ZKPrefsModel> model(const QList<int> &identifiers);

    const QList<std::shared_ptr<ZKPrefsTableModel>> &tableContents() const { return m_tableContents; }
    const QMap<int, std::shared_ptr<ZKPrefsTableModel>> &modelDictionary() const { return m_modelDictionary; }
    bool hasRow(int identifier) const { return m_modelDictionary.contains(identifier); }

    // -1 while no row is selected.
    int selectedIndex() const { return m_selectedIndex; }
    // Selects the row of that number; a number without a row selects nothing. Tells the observer
    // after every change.
    void setSelectedIndex(int identifier);
    std::shared_ptr<ZKPrefsTableModel> selectedModel() const { return m_modelDictionary.value(m_selectedIndex); }

    void setSelectionObserver(std::function<void()> observer) { m_observer = std::move(observer); }

private:
    QList<std::shared_ptr<ZKPrefsTableModel>> m_tableContents;
    QMap<int, std::shared_ptr<ZKPrefsTableModel>> m_modelDictionary;
    int m_selectedIndex = -1;
    std::function<void()> m_observer;
};
