/*
 * Connects one editor window to its toolbar: it supplies the item identifiers, builds or fetches
 * the items, keeps their enabled state current and carries out what is typed in the search and
 * page fields. The toolbar calls in through the delegate methods, while the two fields send their
 * actions to the handlers registered in the constructor. These handlers read the field's text and
 * pass it to the window, which does the searching and the page turning. The window is held weakly,
 * so the validators and handlers test it before use.
 */
#include "ZKTextDocumentToolbar.h"

#include "TextToolbarItemCache.h"
#include "ZKDocumentController.h"
#include "ZKTextDocumentWindow.h"
#include "ZKToolbarItem.h"

#include <QApplication>
#include <QLineEdit>

// The two actions are registered before the delegate is set, so they exist by the time an item
// that names them can be built.
ZKTextDocumentToolbar::ZKTextDocumentToolbar(ZKTextDocumentWindow *window)
    : QObject(window), m_window(window), m_toolbar(new ZKToolbar(kIdentifier, window))
{
    m_toolbar->setObjectName(kIdentifier);
    m_toolbar->setDisplayMode(ZKToolbar::DisplayModeIconOnly);
    m_toolbar->setAllowsUserCustomization(true);
    m_toolbar->setAutosavesConfiguration(true);
    registerAction(QStringLiteral("searchText:"), [this](QObject *sender) { searchText(sender); },
                   [this](QObject *) { return m_window && m_window->isActiveWindow(); });
    // Pages exist only while the text wraps to the page, as for the View menu's Go to Page.
    registerAction(QStringLiteral("gotoTextFieldAction:"), [this](QObject *sender) { gotoTextFieldAction(sender); },
                   [this](QObject *) { return m_window && m_window->isActiveWindow() && m_window->isWrapToPage(); });
    m_toolbar->setDelegate(this);
    window->addToolBar(m_toolbar);
    // A rearranged toolbar can hold items that have not been validated yet, so all of them are
    // checked again.
    connect(m_toolbar, &ZKToolbar::arrangementChanged, this, &ZKTextDocumentToolbar::validateItems);
}

ZKTextDocumentToolbar::~ZKTextDocumentToolbar()
{
    if (m_toolbar)
        m_toolbar->setDelegate(nullptr);
}

QStringList ZKTextDocumentToolbar::toolbarDefaultItemIdentifiers(ZKToolbar *)
{
    return {ZKShowFontsToolbarItemIdentifier, ZKShowColorsToolbarItemIdentifier, ZKToolbarSeparatorItemIdentifier,
            ZKFindToolbarItemIdentifier, ZKSummarizeTextToolbarItemIdentifier, ZKActivateURLsToolbarItemIdentifier,
            ZKSearchToolbarItemIdentifier, ZKSpeechToolbarItemIdentifier, ZKToolbarFlexibleSpaceItemIdentifier,
            ZKGotoPageToolbarItemIdentifier, ZKPrintToolbarItemIdentifier};
}

QStringList ZKTextDocumentToolbar::toolbarAllowedItemIdentifiers(ZKToolbar *)
{
    // The fonts, colours and print identifiers added here are those that
    // toolbarItemForItemIdentifier builds itself.
    return TextToolbarItemCache::sharedInstance().allKeys()
           + QStringList{ZKToolbarSeparatorItemIdentifier, ZKToolbarSpaceItemIdentifier, ZKToolbarFlexibleSpaceItemIdentifier,
                         ZKShowColorsToolbarItemIdentifier, ZKShowFontsToolbarItemIdentifier, ZKPrintToolbarItemIdentifier};
}

ZKToolbarItem *ZKTextDocumentToolbar::toolbarItemForItemIdentifier(ZKToolbar *, const QString &identifier, bool)
{
    // The toolkit's standard items of a text window: the font panel, the colours, printing.
    const struct {
        const QString &identifier;
        const char *label;
        const char *theme;
        const char *action;
    } standard[] = {
        {ZKShowFontsToolbarItemIdentifier, QT_TR_NOOP("Fonts"), "preferences-desktop-font", "orderFrontFontPanel:"},
        {ZKShowColorsToolbarItemIdentifier, QT_TR_NOOP("Colors"), "color-picker", "orderFrontColorPanel:"},
        {ZKPrintToolbarItemIdentifier, QT_TR_NOOP("Print"), "document-print", "printDocument:"},
    };
    for (const auto &s : standard) {
        if (identifier != s.identifier)
            continue;
        auto *item = new ZKToolbarItem(identifier);
        // QT_TR_NOOP only marks the label for translation; the lookup happens here, in the
        // language then in use.
        item->setAllLabels(tr(s.label));
        item->setImage(TextToolbarItemCache::imageFor(identifier, QString::fromLatin1(s.theme)));
        item->setAction(QString::fromLatin1(s.action));
        item->setStandardMenuForm();
        return item;
    }
    return TextToolbarItemCache::sharedInstance().itemForIdentifier(identifier, this);
}

void ZKTextDocumentToolbar::validateItems()
{
    if (!m_window)
        return;
    for (ZKToolbarItem *item : m_toolbar->items()) {
        // The chain start is set before validate(), so that the item's action is looked up from
        // this window. An item without an action keeps its state, and a custom view is then
        // matched to its item.
        item->setChainStart(m_window);
        if (!item->action().isEmpty())
            item->validate();
        if (item->view())
            item->view()->setEnabled(item->isEnabled());
    }
}

void ZKTextDocumentToolbar::searchText(QObject *sender)
{
    auto *field = qobject_cast<QLineEdit *>(sender);
    if (!field || field->text().isEmpty() || !m_window)
        return;
    // The string must be stored first, because findNext reads it from the shared controller and
    // takes no text of its own.
    ZKDocumentController::sharedDocumentController().setFindString(field->text());
    // Case-insensitive; Shift held searches backwards; no match beeps.
    m_window->findNext(QApplication::keyboardModifiers() & Qt::ShiftModifier);
}

void ZKTextDocumentToolbar::gotoTextFieldAction(QObject *sender)
{
    auto *field = qobject_cast<QLineEdit *>(sender);
    if (!field || !m_window)
        return;
    // The text is copied before the field is cleared. An empty field then does nothing, whereas
    // gotoPage would beep at it.
    const QString typed = field->text();
    field->clear();
    if (!typed.isEmpty())
        m_window->gotoPage(typed);
}
