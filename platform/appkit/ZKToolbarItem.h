#pragma once
// A toolbar item: what a toolbar shows for one identifier. It has a label (under the image), a
// palette label (in the customisation palette) and a tool tip; an image or a view (a widget such as
// a pop-up button); an action (a selector string such as "newFolderAction:") sent to its target,
// or up the responder chain when it has none; an enabled flag set by validation; and a menu form,
// the QAction a toolbar shows in place of the item when it shows text only or the item overflows.
//
// Items are made once as prototypes and copied for each toolbar: copy() gives an independent item
// with its own view, made by the prototype's view maker (widgets cannot be copied), and its own
// menu form (a new QAction with the same title, action, data and submenu).
//
// The item and its view carry the identifier in the property kZKToolbarItemIdentifierProperty, so
// that validation along the responder chain can tell a toolbar item from a menu item. Main thread.

#include "ZKToolbarItemIdentifiers.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class ZKResponder;

class ZKToolbarItem : public QObject {
    Q_OBJECT
public:
    // Makes the view of one item; the view may connect to the item (to send its action).
    using ViewMaker = std::function<QWidget *(ZKToolbarItem *item)>;
    // Makes the menu form of one item (the caller owns the action); see setMenuFormMaker.
    using MenuFormMaker = std::function<QAction *(ZKToolbarItem *item)>;
    // An extra condition for the item to be enabled (a pop-up needs its menu).
    using Validator = std::function<bool(ZKToolbarItem *item)>;

    explicit ZKToolbarItem(const QString &identifier, QObject *parent = nullptr);
    ~ZKToolbarItem() override;

    QString itemIdentifier() const { return m_identifier; }
    // Whether the identifier names a path item (an absolute path).
    static bool isPathIdentifier(const QString &identifier) { return identifier.startsWith(QLatin1Char('/')); }

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QString paletteLabel() const { return m_paletteLabel; }
    void setPaletteLabel(const QString &label);
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString &toolTip);
    // Sets label, palette label and tool tip to the same text.
    void setAllLabels(const QString &text);

    QIcon image() const { return m_image; }
    void setImage(const QIcon &image);

    // The view: made on first use by the view maker and owned by the item until a toolbar takes
    // it (reparents it); null when the item has no view maker.
    QWidget *view();
    bool hasView() const { return bool(m_viewMaker); }
    void setViewMaker(ViewMaker maker);

    // The target takes the action directly; none: the action goes up the responder chain.
    ZKResponder *target() const { return m_target; }
    void setTarget(ZKResponder *target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    // The widget the responder chain starts from when the item has no target (its toolbar's
    // window, or the focus widget when unset).
    QWidget *chainStart() const { return m_chainStart; }
    void setChainStart(QWidget *widget) { m_chainStart = widget; }
    // Sends the item's action (to the target, else up the chain); false when nobody took it.
    bool sendAction(QObject *sender = nullptr);
    bool sendAction(const QString &action, QObject *sender);
    // Validates the item: the target's or the chain's answer for its action. An item with no
    // action (a pop-up) stays enabled when its view has something to offer.
    bool validate();
    void setValidator(Validator validator) { m_validator = std::move(validator); }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // off (0), on (1), mixed (-1), as menu items; the simple buttons show it.
    int state() const { return m_state; }
    void setState(int state);
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    QVariant representedObject() const { return m_represented; }
    void setRepresentedObject(const QVariant &object) { m_represented = object; }
    bool isNavigational() const { return m_navigational; }
    void setNavigational(bool navigational) { m_navigational = navigational; }

    // The menu form. setMenuFormRepresentation takes the action; each copy gets a new QAction
    // with the same text, icon, properties (tag, action), data and submenu. A maker, when set,
    // makes each item's menu form instead (for controls whose menu form is their own). A menu
    // form without submenu sends the item's action itself when triggered.
    QAction *menuFormRepresentation();
    void setMenuFormRepresentation(QAction *menuForm);
    void setMenuFormMaker(MenuFormMaker maker);
    // Makes the standard menu form: title = the label, the item's action, no target, `submenu`.
    void setStandardMenuForm(QMenu *submenu = nullptr);

    // An independent copy (subclasses copy their own fields through copyInto).
    ZKToolbarItem *copy() const;

Q_SIGNALS:
    // Something the toolbar shows changed (labels, image, enabled, state).
    void changed();

protected:
    virtual ZKToolbarItem *makeEmptyCopy() const;
    virtual void copyInto(ZKToolbarItem *copy) const;

private:
    // Where a nil-target action starts: the chain start set, else the first responder of the
    // item's window.
    QWidget *responderStart() const;

    QString m_identifier;
    QString m_label, m_paletteLabel, m_toolTip;
    QIcon m_image;
    ViewMaker m_viewMaker;
    QPointer<QWidget> m_view;
    ZKResponder *m_target = nullptr;
    QString m_action;
    QPointer<QWidget> m_chainStart;
    bool m_enabled = true;
    int m_state = 0;
    qint64 m_tag = 0;
    QVariant m_represented;
    bool m_navigational = false;
    QPointer<QAction> m_menuForm;
    MenuFormMaker m_menuFormMaker;
    Validator m_validator;
};

// A prototype item in a catalogue, and whether copies keep no target (their action travels the
// responder chain) or take the toolbar delegate as target.
class ZKToolbarItemSpec {
public:
    // Takes the item (its ZKToolbarItemSpec owns it).
    static std::shared_ptr<ZKToolbarItemSpec> itemWithItem(ZKToolbarItem *item, bool nilTarget);
    ZKToolbarItemSpec(ZKToolbarItem *item, bool nilTarget);
    ~ZKToolbarItemSpec();

    ZKToolbarItem *item() const { return m_item.get(); }
    bool nilTarget() const { return m_nilTarget; }
    QString identifier() const;
    // Palette order: by palette label as people read it (case-insensitive, numbers by value),
    // then by identifier. Negative, zero or positive.
    int compareByName(const ZKToolbarItemSpec &other) const;

private:
    std::unique_ptr<ZKToolbarItem> m_item;
    bool m_nilTarget;
};
using ZKToolbarItemSpecPtr = std::shared_ptr<ZKToolbarItemSpec>;
