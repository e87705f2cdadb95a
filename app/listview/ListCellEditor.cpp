#include "ListCellEditor.h"

#include "ListViewController.h"

#include "QOTagsGroup.h"
#include "ZKFileMetadata.h"
#include "ListView.h"
#include "ZKPerform.h"
#include "ZKSetFileTool.h"

void ListCellEditor::setObjectValue(const ZKFileServerItemPtr &item, const QString &columnIdentifier,
                                        const QVariant &value)
{
    if (!item || !item->desc() || item->isGroupHeader())
        return;
    int attribute = 0;
    QVariant fileValue = value;
    if (columnIdentifier == QLatin1String("rating")) {
        attribute = kZKFileAttributeRating;
        // The list shows whole stars (0–5); the file keeps half stars (0–10).
        const int stars = qBound(0, value.toInt(), ZKLevelIndicatorCell::kMaxValue);
        fileValue = stars * 2;
    } else if (columnIdentifier == QLatin1String("tags")) {
        attribute = kZKFileAttributeTags;
        fileValue = value.toStringList();
    } else {
        return;
    }
    item->setValue(value, ZKAttributes::forIdentifier(columnIdentifier));
    if (ListView *view = m_controller.listView())
        view->viewport()->update();
    ZKSetFileTool::set(fileValue, attribute, {item->desc()}, m_controller.browserModel()->modifyAttributeNotificationName());
}

ListCellEditor::ListCellEditor(ListViewController &controller) : m_controller(controller) {}

void ListCellEditor::beginEditingTags(const ZKFileServerItemPtr &item)
{
    m_tokens = item ? item->valueForAttributeID(ZKAttributeTags).toStringList() : QStringList();
}

QString ListCellEditor::displayStringForRepresentedObject(const QString &tag)
{
    return QOTagsGroup::tagName(tag);
}

QString ListCellEditor::representedObjectForEditingString(const QString &text) const
{
    // A tag string without a colour (no line feed) never matches here: a plain name that is
    // neither a label nor a known coloured tag is a new tag as typed.
    auto matchIn = [&](const QStringList &tags) -> QString {
        for (const QString &t : tags)
            if (t.contains(QLatin1Char('\n')) && QOTagsGroup::tagName(t).compare(text, Qt::CaseInsensitive) == 0)
                return t;
        return {};
    };
    if (QString t = matchIn(m_tokens); !t.isEmpty())
        return t;
    const QStringList names = QOTags::labelNames();
    const QStringList labels = QOTags::labelTags();
    // The label's tag with its colour (the second form of the label tags) when there is one.
    for (qsizetype i = 0; i < names.size() && i < labels.size(); ++i)
        if (names[i].compare(text, Qt::CaseInsensitive) == 0)
            return labels.value(i + names.size(), labels[i]);
    if (!m_allTagsValid)
        reloadAllTags();
    if (QString t = matchIn(m_allTags); !t.isEmpty())
        return t;
    return text;
}

QStringList ListCellEditor::completionsForSubstring(const QString &substring) const
{
    if (!m_allTagsValid)
        reloadAllTags();
    QStringList out;
    for (const QString &name : m_allTagsStrings)
        if (name.startsWith(substring, Qt::CaseInsensitive))
            out << name;
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

QStringList ListCellEditor::shouldAddObjects(ZKTokenFieldCell *cell, const QStringList &tokens, int index)
{
    if (cell && cell == m_tagDraggedSource) {
        // Tokens moved within the cell: taken as they are.
        m_tagDraggedSource = nullptr;
        return tokens;
    }
    // The cell's tokens hold the added ones at `index` already: the others equal to one of them
    // (in any letter case) go, and a label typed in another case becomes the label's own tag.
    QStringList working = cell ? cell->tokens() : QStringList();
    const QStringList labels = QOTags::labelTags();
    for (const QString &token : tokens) {
        for (qsizetype i = working.size() - 1; i >= 0; --i)
            if (i != index && working[i].compare(token, Qt::CaseInsensitive) == 0)
                working.removeAt(i);
        for (const QString &label : labels) {
            if (label.compare(token, Qt::CaseInsensitive) == 0 && label != token) {
                working.insert(qBound(qsizetype(0), qsizetype(index), working.size()), label);
                working.removeAll(token);
                break;
            }
        }
    }
    // An editor's cell goes with the editor: no update once the editing has ended.
    const QPointer<QWidget> editor = cell ? cell->controlView() : nullptr;
    const bool inEditor = editor;
    ZKPerform::nextTurn(&m_controller, [this, cell, working, editor, inEditor] {
        if (!inEditor || editor)
            updateTokens(cell, working);
    });
    return {};
}

void ListCellEditor::updateTokens(ZKTokenFieldCell *cell, const QStringList &tokens)
{
    if (!cell)
        return;
    cell->setTokens(tokens);
    m_tokens = cell->tokens();
}

void ListCellEditor::reloadAllTags() const
{
    m_allTagsValid = true;
    m_allTags = QOTagsGroup::allTags();
    m_allTagsStrings.clear();
    for (const QString &t : std::as_const(m_allTags))
        m_allTagsStrings << QOTagsGroup::tagName(t);
}
