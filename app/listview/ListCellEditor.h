#pragma once
// Editing in a list: the rating and tags cells write their values to the item at once and to the
// file through the attribute setter; the tags cell being edited has this as its delegate, which
// completes, matches and de-duplicates its tags against the labels and the known tags.
//
// Owned by its ListViewController. Main thread only.

#include "ZKFileServerItem.h"
#include "ZKTokenFieldCell.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class ListViewController;

class ListCellEditor : public ZKTokenFieldCellDelegate {
public:
    explicit ListCellEditor(ListViewController &controller);

    // Writes an edited value: "rating" and "tags" only; the row shows it at once, the file follows.
    void setObjectValue(const ZKFileServerItemPtr &item, const QString &columnIdentifier, const QVariant &value);
    // The tags of the item whose tags cell is being edited.
    void beginEditingTags(const ZKFileServerItemPtr &item);
    const QStringList &tokens() const { return m_tokens; }
    // The tag string for typed text: a tag being edited, a label, a known tag, else the text.
    QString representedObjectForEditingString(const QString &text) const;
    static QString displayStringForRepresentedObject(const QString &tag);
    // The names of the known tags that begin with the text, ignoring case, sorted.
    QStringList completionsForSubstring(const QString &substring) const;
    // The tokens to add as given (an empty answer: the cell's value is replaced after this event).
    QStringList shouldAddObjects(ZKTokenFieldCell *cell, const QStringList &tokens, int index) override;
    void setTagDraggedSource(ZKTokenFieldCell *cell) { m_tagDraggedSource = cell; }
    void updateTokens(ZKTokenFieldCell *cell, const QStringList &tokens);
    // Reads the known tags again (they change with the tag groups).
    void reloadAllTags() const;
    // The known tags are read again when next needed.
    void invalidateAllTags() { m_allTagsValid = false; }

    // ---- ZKTokenFieldCellDelegate (the tags cell being edited) ----
    QString representedObjectForEditingString(ZKTokenFieldCell *, const QString &text) override
    {
        return representedObjectForEditingString(text);
    }
    QStringList completionsForSubstring(ZKTokenFieldCell *, const QString &substring, int) override
    {
        return completionsForSubstring(substring);
    }
    bool writeRepresentedObjects(ZKTokenFieldCell *cell, const QStringList &) override
    {
        setTagDraggedSource(cell);
        return true;
    }

private:
    ListViewController &m_controller;
    QStringList m_tokens;
    mutable QStringList m_allTags;          // tag strings: name, optionally "\n" and the colour number
    mutable QStringList m_allTagsStrings;   // their names
    ZKTokenFieldCell *m_tagDraggedSource = nullptr;
    mutable bool m_allTagsValid = false;
};
