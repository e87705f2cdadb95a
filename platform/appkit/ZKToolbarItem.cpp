/*
 * Keeps what a toolbar shows for one command and carries that command out. The view and the menu
 * form are built on first request by their makers, then cached in guarded pointers that later
 * setters write through to. Sending and validating take the same route: the target if there is
 * one, else the responder chain from responderStart(). copy() duplicates a prototype through
 * makeEmptyCopy() and copyInto(), passing on the view maker and not the view. The spec class owns
 * a prototype and orders it for display.
 */
#include "ZKToolbarItem.h"

#include "ZKMenuItem.h"
#include "ZKNaturalSort.h"
#include "ZKResponder.h"

#include <QAction>
#include <QMenu>

ZKToolbarItem::ZKToolbarItem(const QString &identifier, QObject *parent) : QObject(parent), m_identifier(identifier)
{
    setProperty(kZKToolbarItemIdentifierProperty, identifier);
}

// Having a parent is the test of ownership: a parented view or form is left to its parent. Both
// pointers are QPointers, so one already destroyed elsewhere reads null here and is not deleted
// twice.
ZKToolbarItem::~ZKToolbarItem()
{
    // A view no toolbar took is still ours; a menu form is ours unless someone reparented it.
    if (m_view && !m_view->parent())
        delete m_view;
    if (m_menuForm && m_menuForm->parent() == nullptr)
        delete m_menuForm;
}

void ZKToolbarItem::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    Q_EMIT changed();
}

void ZKToolbarItem::setPaletteLabel(const QString &label)
{
    if (m_paletteLabel == label)
        return;
    m_paletteLabel = label;
    Q_EMIT changed();
}

void ZKToolbarItem::setToolTip(const QString &toolTip)
{
    if (m_toolTip == toolTip)
        return;
    m_toolTip = toolTip;
    if (m_view)
        m_view->setToolTip(toolTip);
    Q_EMIT changed();
}

// Each setter compares first, so changed() fires between zero and three times: if only the label
// already equals the text, it fires twice.
void ZKToolbarItem::setAllLabels(const QString &text)
{
    setLabel(text);
    setPaletteLabel(text);
    setToolTip(text);
}

void ZKToolbarItem::setImage(const QIcon &image)
{
    // QIcon has no equality operator, so unlike the text setters this one signals on every call.
    m_image = image;
    Q_EMIT changed();
}

QWidget *ZKToolbarItem::view()
{
    // A maker that returns null is asked again on the next call, since nothing was cached.
    if (!m_view && m_viewMaker) {
        m_view = m_viewMaker(this);
        if (m_view) {
            // A new view must catch up with what was set before it existed; a tool tip the maker
            // chose itself is kept.
            m_view->setProperty(kZKToolbarItemIdentifierProperty, m_identifier);
            if (m_view->toolTip().isEmpty())
                m_view->setToolTip(m_toolTip);
            m_view->setEnabled(m_enabled);
        }
    }
    return m_view;
}

void ZKToolbarItem::setViewMaker(ViewMaker maker)
{
    // An untaken view is destroyed; one that a toolbar has parented is merely forgotten here, and
    // the next view() builds another with the new maker.
    if (m_view && !m_view->parent())
        delete m_view;
    m_view = nullptr;
    m_viewMaker = std::move(maker);
}

QWidget *ZKToolbarItem::responderStart() const
{
    // Null when there is neither a chain start nor a view. A chain start that is not a window is
    // used as it stands, without looking up a first responder.
    QWidget *start = m_chainStart ? m_chainStart.data() : (m_view ? m_view->window() : nullptr);
    // A window's toolbar sends where its menu commands go: to the window's first responder.
    return start && start->isWindow() ? ZKResponderChain::firstResponder(start) : start;
}

bool ZKToolbarItem::sendAction(QObject *sender)
{
    return sendAction(m_action, sender ? sender : this);
}

bool ZKToolbarItem::sendAction(const QString &action, QObject *sender)
{
    if (action.isEmpty())
        return false;
    // A target's refusal is final: its false is returned and the chain is not tried.
    if (m_target)
        return m_target->performAction(action, sender);
    return ZKResponderChain::tryToPerform(action, sender, responderStart());
}

bool ZKToolbarItem::validate()
{
    // The validator comes first and can only veto: when it says no, neither target nor chain is
    // asked. With no action, its answer alone decides, and with no validator either the item is
    // enabled.
    bool enabled = !m_validator || m_validator(this);
    if (enabled && !m_action.isEmpty()) {
        if (m_target)
            enabled = m_target->respondsToAction(m_action) && m_target->validateAction(m_action, this);
        else {
            // An action no responder carries validates disabled.
            enabled = ZKResponderChain::validate(m_action, this, responderStart());
        }
    }
    setEnabled(enabled);
    return enabled;
}

void ZKToolbarItem::setEnabled(bool enabled)
{
    // Passed on before the equality test because a menu form is not given the flag when it is
    // made; a repeated call with the same value still brings it into line.
    if (m_view)
        m_view->setEnabled(enabled);
    if (m_menuForm)
        m_menuForm->setEnabled(enabled);
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT changed();
}

void ZKToolbarItem::setState(int state)
{
    // Ahead of the equality test for the same reason as in setEnabled.
    if (m_menuForm)
        ZKSetMenuItemState(m_menuForm, state);
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

QAction *ZKToolbarItem::menuFormRepresentation()
{
    // The maker runs only while no form is held, so a form set explicitly takes precedence. A form
    // made here is not connected to sendAction; its maker has to wire it.
    if (!m_menuForm && m_menuFormMaker) {
        m_menuForm = m_menuFormMaker(this);
        if (m_menuForm)
            m_menuForm->setProperty(kZKToolbarItemIdentifierProperty, m_identifier);
    }
    return m_menuForm;
}

void ZKToolbarItem::setMenuFormRepresentation(QAction *menuForm)
{
    // The comparison keeps a form that is passed in again from being deleted just before it is
    // stored.
    if (m_menuForm && m_menuForm != menuForm && !m_menuForm->parent())
        delete m_menuForm;
    m_menuForm = menuForm;
    if (!m_menuForm)
        return;
    m_menuForm->setProperty(kZKToolbarItemIdentifierProperty, m_identifier);
    // The submenu is looked for only now, so it has to be attached before the form is handed over.
    if (!m_menuForm->menu())
        connect(m_menuForm, &QAction::triggered, this, [this] { sendAction(m_menuForm.data()); });
}

void ZKToolbarItem::setMenuFormMaker(MenuFormMaker maker)
{
    m_menuFormMaker = std::move(maker);
}

void ZKToolbarItem::setStandardMenuForm(QMenu *submenu)
{
    // Title and action are read at this moment: set label and action first, as a later setLabel
    // does not retitle the form.
    auto *menuForm = new QAction(m_label);
    ZKSetMenuItemAction(menuForm, m_action);
    if (submenu)
        menuForm->setMenu(submenu);
    setMenuFormRepresentation(menuForm);
}

ZKToolbarItem *ZKToolbarItem::makeEmptyCopy() const
{
    // Made without a parent, so the caller of copy() owns the result.
    return new ZKToolbarItem(m_identifier);
}

void ZKToolbarItem::copyInto(ZKToolbarItem *c) const
{
    // Fields are written directly, so changed() is not emitted for them. The chain start is not
    // carried over; each copy needs its own.
    c->m_label = m_label;
    c->m_paletteLabel = m_paletteLabel;
    c->m_toolTip = m_toolTip;
    c->m_image = m_image;
    c->m_viewMaker = m_viewMaker;
    c->m_target = m_target;
    c->m_action = m_action;
    c->m_enabled = m_enabled;
    c->m_state = m_state;
    c->m_tag = m_tag;
    c->m_represented = m_represented;
    c->m_navigational = m_navigational;
    c->m_menuFormMaker = m_menuFormMaker;
    c->m_validator = m_validator;
    // With a maker the copy builds its own form on demand; only a form without one is cloned.
    if (m_menuForm && !m_menuFormMaker) {
        auto *menuForm = new QAction(m_menuForm->icon(), m_menuForm->text());
        for (const QByteArray &name : m_menuForm->dynamicPropertyNames())
            menuForm->setProperty(name.constData(), m_menuForm->property(name.constData()));
        menuForm->setData(m_menuForm->data());
        menuForm->setCheckable(m_menuForm->isCheckable());
        menuForm->setChecked(m_menuForm->isChecked());
        menuForm->setEnabled(m_menuForm->isEnabled());
        // Original and clone share the same QMenu. Setting it before the handover below also keeps
        // the clone from being connected to send the action.
        if (m_menuForm->menu())
            menuForm->setMenu(m_menuForm->menu());
        c->setMenuFormRepresentation(menuForm);
    }
}

ZKToolbarItem *ZKToolbarItem::copy() const
{
    ZKToolbarItem *c = makeEmptyCopy();
    copyInto(c);
    return c;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<ZKToolbarItemSpec> ZKToolbarItemSpec::itemWithItem(ZKToolbarItem *item, bool nilTarget)
{
    return std::make_shared<ZKToolbarItemSpec>(item, nilTarget);
}

ZKToolbarItemSpec::ZKToolbarItemSpec(ZKToolbarItem *item, bool nilTarget) : m_item(item), m_nilTarget(nilTarget) {}

ZKToolbarItemSpec::~ZKToolbarItemSpec() = default;

QString ZKToolbarItemSpec::identifier() const
{
    return m_item ? m_item->itemIdentifier() : QString();
}

int ZKToolbarItemSpec::compareByName(const ZKToolbarItemSpec &other) const
{
    const QString a = m_item ? m_item->paletteLabel() : QString();
    const QString b = other.m_item ? other.m_item->paletteLabel() : QString();
    // Equal labels fall through to the identifier: two items both labelled "View" with identifiers
    // "A" and "B" still sort A first. A spec without an item compares as empty text.
    if (const int c = ZKNaturalSort::compareTexts(a, b))
        return c;
    return QString::compare(identifier(), other.identifier());
}
