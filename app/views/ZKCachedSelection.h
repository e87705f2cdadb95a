#pragma once
// The last answer a view built for "which items are selected", with the selection state it was
// built from. Within one turn of the event loop the same question with the same state is answered
// from the cache; the cache empties itself on the next turn, so a later change of the selection is
// always seen. Main thread only.
//
//   auto state = view->selectedRows();
//   if (auto items = m_cache.selection(state)) return *items;
//   auto built = buildFrom(state);
//   m_cache.setSelection(built, state);

#include "ZKPerform.h"

#include <optional>

template <class Answer, class State>
class ZKCachedSelection {
public:
    ~ZKCachedSelection() { m_clear.cancel(); }

    std::optional<Answer> selection(const State &state) const
    {
        if (m_state && *m_state == state)
            return m_answer;
        return std::nullopt;
    }

    void setSelection(const Answer &answer, const State &state)
    {
        m_answer = answer;
        m_state = state;
        m_clear.cancel();
        m_clear = ZKPerform::nextTurn(nullptr, [this] { clearCache(); });
    }

    void clearCache()
    {
        m_answer = Answer();
        m_state.reset();
    }

private:
    Answer m_answer{};
    std::optional<State> m_state;
    ZKPerformHandle m_clear;
};
