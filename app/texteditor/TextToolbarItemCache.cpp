/*
 * Builds one prototype of each toolbar item when the cache is first used, and hands out copies by
 * identifier. The constructor makes the buttons from a table and then the two text fields, all
 * stored through addToolbarItem() with a flag that says whether a copy goes without a target.
 * itemForIdentifier() reads that flag to decide whether to aim the copy at the caller's target.
 * The prototypes themselves are never handed out.
 */
#include "TextToolbarItemCache.h"

#include "ZKSearchField.h"
#include "ZKToolbarImageCache.h"

#include <QAction>
#include <QRegularExpressionValidator>
#include <QLineEdit>
#include <algorithm>

QIcon TextToolbarItemCache::imageFor(const QString &identifier, const QString &themeName)
{
    // The shared cache draws a stand-in for an identifier it has no icon name for, so the editor's
    // own name comes first.
    const QIcon icon = ZKToolbarImageCache::themeIcon({themeName});
    return icon.isNull() ? ZKToolbarImageCache::sharedInstance().toolBarImage(identifier) : icon;
}

namespace {
// The search field: a small field that sends its action when editing ends with Return.
constexpr int kFieldWidth = 150;
constexpr int kGotoFieldWidth = 60;
} // namespace

TextToolbarItemCache &TextToolbarItemCache::sharedInstance()
{
    // Never deleted, so the items and their icons are not torn down during exit, after
    // QApplication may have gone.
    static TextToolbarItemCache *cache = new TextToolbarItemCache;
    return *cache;
}

TextToolbarItemCache::TextToolbarItemCache()
{
    const struct {
        // A reference is enough: the identifiers are constants of the whole process, and the table
        // is used only in this constructor.
        const QString &identifier;
        const char *theme;
        const char *action;
        qint64 tag;
    } buttons[] = {
        {ZKFindToolbarItemIdentifier, "edit-find", "performFindPanelAction:", 1},
        {ZKSummarizeTextToolbarItemIdentifier, "format-justify-fill", "summarizeTextAction:", 0},
        {ZKActivateURLsToolbarItemIdentifier, "insert-link", "activateURLsAction:", 0},
        {ZKZoomInToolbarItemIdentifier, "zoom-in", "zoomIn:", 0},
        {ZKZoomOutToolbarItemIdentifier, "zoom-out", "zoomOut:", 0},
        {ZKSpeechToolbarItemIdentifier, "audio-volume-high", "startSpeaking:", 0},
    };
    for (const auto &b : buttons) {
        auto *item = new ZKToolbarItem(b.identifier);
        // The identifier doubles as the label, "Zoom In" for example, and is looked up for
        // translation at run time.
        item->setAllLabels(QObject::tr(qPrintable(b.identifier)));
        item->setImage(imageFor(b.identifier, QString::fromLatin1(b.theme)));
        item->setAction(QString::fromLatin1(b.action));
        item->setTag(b.tag);
        item->setStandardMenuForm();
        addToolbarItem(item, true);
    }
    addSearchTextField();
    addGotoPageTextField();
}

void TextToolbarItemCache::addToolbarItem(ZKToolbarItem *item, bool nilTarget)
{
    // Keyed by identifier, so a second item with the same one would replace the first.
    m_items.insert(item->itemIdentifier(), ZKToolbarItemSpec::itemWithItem(item, nilTarget));
}

void TextToolbarItemCache::addSearchTextField()
{
    auto *item = new ZKToolbarItem(ZKSearchToolbarItemIdentifier);
    item->setAllLabels(QObject::tr("Search"));
    item->setAction(QStringLiteral("searchText:"));
    // A widget can sit in only one place, so the item carries a maker and not a finished field.
    // The maker works on the owner passed to it, so that a copy's field sends that copy's action
    // and not the prototype's.
    item->setViewMaker([](ZKToolbarItem *owner) -> QWidget * {
        auto *field = new ZKSearchField;
        field->setObjectName(QStringLiteral("ZKTextToolbarSearchField"));
        field->setAttribute(Qt::WA_MacSmallSize);
        field->setFixedWidth(kFieldWidth);
        field->setPlaceholderText(owner->label());
        // With owner as the context, the connection ends when either the item or the field is
        // destroyed, so neither captured pointer is used after that.
        QObject::connect(field, &QLineEdit::returnPressed, owner, [owner, field] { owner->sendAction(field); });
        return field;
    });
    // Its menu form shows the find bar.
    auto *menuForm = new QAction(item->label());
    // The same action and tag as the Find button in the table above.
    menuForm->setProperty("action", QStringLiteral("performFindPanelAction:"));
    menuForm->setProperty("tag", 1);
    item->setMenuFormRepresentation(menuForm);
    addToolbarItem(item, false);
}

void TextToolbarItemCache::addGotoPageTextField()
{
    auto *item = new ZKToolbarItem(ZKGotoPageToolbarItemIdentifier);
    item->setAllLabels(QObject::tr("Go to Page"));
    item->setAction(QStringLiteral("gotoTextFieldAction:"));
    item->setViewMaker([](ZKToolbarItem *owner) -> QWidget * {
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("ZKTextToolbarGotoField"));
        // Whole numbers only, of any length: what they mean is the controller's business.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), field));
        field->setFixedWidth(kGotoFieldWidth);
        field->setPlaceholderText(QObject::tr("Page"));
        field->setToolTip(owner->toolTip());
        QObject::connect(field, &QLineEdit::returnPressed, owner, [owner, field] { owner->sendAction(field); });
        return field;
    });
    item->setStandardMenuForm();
    addToolbarItem(item, false);
}

ZKToolbarItem *TextToolbarItemCache::itemForIdentifier(const QString &identifier, ZKResponder *target) const
{
    const ZKToolbarItemSpecPtr spec = m_items.value(identifier);
    if (!spec)
        return nullptr;
    ZKToolbarItem *copy = spec->item()->copy();
    // A target that the copy already has is kept; only an item stored with nilTarget false and
    // still without one gets the caller's.
    if (!spec->nilTarget() && !copy->target())
        copy->setTarget(target);
    return copy;
}

QStringList TextToolbarItemCache::allKeys() const
{
    // QHash returns its values in no fixed order, so the sort is what makes the palette order
    // stable.
    QList<ZKToolbarItemSpecPtr> specs = m_items.values();
    std::sort(specs.begin(), specs.end(), [](const ZKToolbarItemSpecPtr &a, const ZKToolbarItemSpecPtr &b) { return a->compareByName(*b) < 0; });
    QStringList keys;
    for (const ZKToolbarItemSpecPtr &s : specs)
        keys << s->identifier();
    return keys;
}
