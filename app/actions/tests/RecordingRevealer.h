/*
 * Of the four reveal hooks, just the one selecting items in their parent folder leaves a trace;
 * the others do nothing.
 */
#pragma once
// A revealer that only notes the items it is asked to show selected in their folders, and how.

#include "ZKRevealer.h"

#include <QStringList>

class RecordingRevealer : public ZKRevealer {
public:
    // Keeps whether a window was passed, not its pointer, so entries outlive the widget.
    struct Selected {
        QString path;
        ZKRevealBehavior behavior;
        bool inAWindow;
    };
    // Grows across calls in request order; nothing here clears it.
    QList<Selected> selected;
    QStringList selectedPaths() const
    {
        QStringList out;
        for (const Selected &s : selected)
            out << s.path;
        return out;
    }

protected:
    // Returns true without recording the request.
    bool doOpenItems(const ZKFileDescList &, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior) override { return true; }
    void doRevealItem(const ZKFileDescPtr &, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior) override {}
    void doRevealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &, QWidget *window,
                                      ZKRevealBehavior behavior) override
    {
        // Three items give three entries with the same behavior; a null item would crash.
        for (const ZKFileDescPtr &d : items)
            selected.append({d->path(), behavior, window != nullptr});
    }
    void doShowParentAndSelectItem(const ZKFileDescPtr &, quint16, QWidget *, bool) override {}
};
