#include "ZKSharedActionHandler.h"

#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKSharedActionDelegate.h"

#include <QAction>
#include <QUuid>
#include <QWidget>

#include <unordered_map>

namespace {
using Command = void (ZKSharedActionHandler::*)(QObject *);

const std::unordered_map<QString, Command> &forwardedTable()
{
    static const std::unordered_map<QString, Command> table = {
        {QStringLiteral("printDocument:"), &ZKSharedActionHandler::printDocument},
        {QStringLiteral("touchAction:"), &ZKSharedActionHandler::touchAction},
        {QStringLiteral("showTagsPopup:"), &ZKSharedActionHandler::showTagsPopup},
        {QStringLiteral("tagsViewAction:"), &ZKSharedActionHandler::tagsViewAction},
        {QStringLiteral("labelAction:"), &ZKSharedActionHandler::labelAction},
        {QStringLiteral("lockedAction:"), &ZKSharedActionHandler::lockedAction},
        {QStringLiteral("invisibleAction:"), &ZKSharedActionHandler::invisibleAction},
        {QStringLiteral("hideExtensionAction:"), &ZKSharedActionHandler::hideExtensionAction},
        {QStringLiteral("ownerAction:"), &ZKSharedActionHandler::ownerAction},
        {QStringLiteral("groupAction:"), &ZKSharedActionHandler::groupAction},
        {QStringLiteral("copyTerminalPathAction:"), &ZKSharedActionHandler::copyTerminalPathAction},
        {QStringLiteral("copyUnixPathAction:"), &ZKSharedActionHandler::copyUnixPathAction},
        {QStringLiteral("copyHFSPathAction:"), &ZKSharedActionHandler::copyHFSPathAction},
        {QStringLiteral("copyWindowsPathAction:"), &ZKSharedActionHandler::copyWindowsPathAction},
        {QStringLiteral("copyURLPathAction:"), &ZKSharedActionHandler::copyURLPathAction},
        {QStringLiteral("copyNameAction:"), &ZKSharedActionHandler::copyNameAction},
        {QStringLiteral("showInFinderAction:"), &ZKSharedActionHandler::showInFinderAction},
        {QStringLiteral("openTextDocument:"), &ZKSharedActionHandler::openTextDocument},
        {QStringLiteral("openInTextEditAction:"), &ZKSharedActionHandler::openInTextEditAction},
        {QStringLiteral("openInApplicationAction:"), &ZKSharedActionHandler::openInApplicationAction},
        {QStringLiteral("alwaysOpenInApplicationAction:"), &ZKSharedActionHandler::alwaysOpenInApplicationAction},
        {QStringLiteral("openWithApplicationPanelAction:"), &ZKSharedActionHandler::openWithApplicationPanelAction},
        {QStringLiteral("terminalAction:"), &ZKSharedActionHandler::terminalAction},
        {QStringLiteral("share:"), &ZKSharedActionHandler::share},
        {QStringLiteral("compressAndEmail:"), &ZKSharedActionHandler::compressAndEmail},
        {QStringLiteral("addToDropStack:"), &ZKSharedActionHandler::addToDropStack},
        {QStringLiteral("burnAction:"), &ZKSharedActionHandler::burnAction},
        {QStringLiteral("classDumpReportAction:"), &ZKSharedActionHandler::classDumpReportAction},
        {QStringLiteral("symbolTableReportAction:"), &ZKSharedActionHandler::symbolTableReportAction},
        {QStringLiteral("disassembleReportAction:"), &ZKSharedActionHandler::disassembleReportAction},
        {QStringLiteral("selectionReportAction:"), &ZKSharedActionHandler::selectionReportAction},
        {QStringLiteral("shareOnDropbox:"), &ZKSharedActionHandler::shareOnDropbox},
        {QStringLiteral("copyDropboxLink:"), &ZKSharedActionHandler::copyDropboxLink},
        {QStringLiteral("manageDropboxAccess:"), &ZKSharedActionHandler::manageDropboxAccess},
        {QStringLiteral("viewOnDropbox:"), &ZKSharedActionHandler::viewOnDropbox},
        {QStringLiteral("viewDropboxHistory:"), &ZKSharedActionHandler::viewDropboxHistory},
        {QStringLiteral("viewDropboxComments:"), &ZKSharedActionHandler::viewDropboxComments},
    };
    return table;
}

const std::unordered_map<QString, Command> &ownTable()
{
    static const std::unordered_map<QString, Command> table = {
        {QStringLiteral("copy:"), &ZKSharedActionHandler::copy},
        {QStringLiteral("cut:"), &ZKSharedActionHandler::cut},
        {QStringLiteral("paste:"), &ZKSharedActionHandler::paste},
        {QStringLiteral("quickLookAction:"), &ZKSharedActionHandler::quickLookAction},
        {QStringLiteral("deleteAction:"), &ZKSharedActionHandler::deleteAction},
        {QStringLiteral("secureDeleteAction:"), &ZKSharedActionHandler::secureDeleteAction},
    };
    return table;
}
} // namespace

struct ZKSharedActionHandler::Private {};

ZKSharedActionHandler::ZKSharedActionHandler(ZKSharedActionDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_pasteboardNotificationName(QStringLiteral("ZKSharedActionHandler:%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
    , d(std::make_unique<Private>())
{
}

ZKSharedActionHandler::~ZKSharedActionHandler()
{
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    m_delegate = nullptr;
}

const QStringList &ZKSharedActionHandler::forwardedActions()
{
    static const QStringList list = [] {
        QStringList l;
        for (const auto &[action, command] : forwardedTable())
            l << action;
        l.sort();
        return l;
    }();
    return list;
}

const QStringList &ZKSharedActionHandler::handledActions()
{
    static const QStringList list = [] {
        QStringList l = forwardedActions();
        for (const auto &[action, command] : ownTable())
            l << action;
        l.sort();
        return l;
    }();
    return list;
}

bool ZKSharedActionHandler::performAction(const QString &action, QObject *sender)
{
    Command command = nullptr;
    if (auto it = forwardedTable().find(action); it != forwardedTable().end())
        command = it->second;
    else if (auto own = ownTable().find(action); own != ownTable().end())
        command = own->second;
    if (!command)
        return false;
    (this->*command)(sender);
    return true;
}

void ZKSharedActionHandler::registerForwardedActions(ZKResponder &owner)
{
    for (const QString &action : forwardedActions())
        owner.registerAction(
            action, [this, action](QObject *sender) { performAction(action, sender); },
            [this, action](QObject *item) {
                bool handled = false;
                const bool enabled = validateMenuItem(action, item, &handled);
                return handled && enabled;
            });
}

bool ZKSharedActionHandler::validateMenuItem(const QString &action, QObject *item, bool *handled)
{
    if (handled)
        *handled = false;
    return false;
}

bool ZKSharedActionHandler::validateToolbarItem(const QString &identifier, QObject *item, bool *handled)
{
    if (handled)
        *handled = false;
    return false;
}

void ZKSharedActionHandler::copy(QObject *) { doCopy(false); }
void ZKSharedActionHandler::cut(QObject *) { doCopy(true); }
void ZKSharedActionHandler::paste(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    const QVariant data = action ? action->data() : QVariant();
    doPaste(data.typeId() == QMetaType::Bool || data.typeId() == QMetaType::Int ? data.toBool() : false);
}
bool ZKSharedActionHandler::doCopy(bool) { return false; }
ZKFileDescPtr ZKSharedActionHandler::destFolderForPaste(bool) const { return nullptr; }
void ZKSharedActionHandler::doPaste(bool) {}
bool ZKSharedActionHandler::isDestinationInPastedItems(const ZKFileDescPtr &, const ZKFileDescList &, ZKFileDescPtr *)
{
    return false;
}

void ZKSharedActionHandler::quickLookAction(QObject *) {}
void ZKSharedActionHandler::deleteAction(QObject *) {}
void ZKSharedActionHandler::secureDeleteAction(QObject *) {}
void ZKSharedActionHandler::openTextDocument(QObject *) {}
void ZKSharedActionHandler::openInTextEditAction(QObject *) {}
void ZKSharedActionHandler::openInApplicationAction(QObject *) {}
void ZKSharedActionHandler::alwaysOpenInApplicationAction(QObject *) {}
void ZKSharedActionHandler::openWithApplicationPanelAction(QObject *) {}
void ZKSharedActionHandler::share(QObject *) {}
void ZKSharedActionHandler::compressAndEmail(QObject *) {}
void ZKSharedActionHandler::classDumpReportAction(QObject *) {}
void ZKSharedActionHandler::symbolTableReportAction(QObject *) {}
void ZKSharedActionHandler::disassembleReportAction(QObject *) {}
void ZKSharedActionHandler::selectionReportAction(QObject *) {}
void ZKSharedActionHandler::copyTerminalPathAction(QObject *) {}
void ZKSharedActionHandler::copyUnixPathAction(QObject *) {}
void ZKSharedActionHandler::copyHFSPathAction(QObject *) {}
void ZKSharedActionHandler::copyWindowsPathAction(QObject *) {}
void ZKSharedActionHandler::copyURLPathAction(QObject *) {}
void ZKSharedActionHandler::copyNameAction(QObject *) {}
void ZKSharedActionHandler::burnAction(QObject *) {}
void ZKSharedActionHandler::terminalAction(QObject *) {}
void ZKSharedActionHandler::showInFinderAction(QObject *) {}
void ZKSharedActionHandler::touchAction(QObject *) {}
void ZKSharedActionHandler::printDocument(QObject *) {}
void ZKSharedActionHandler::showTagsPopup(QObject *) {}
void ZKSharedActionHandler::tagsViewAction(QObject *) {}
void ZKSharedActionHandler::lockedAction(QObject *) {}
void ZKSharedActionHandler::invisibleAction(QObject *) {}
void ZKSharedActionHandler::hideExtensionAction(QObject *) {}
void ZKSharedActionHandler::labelAction(QObject *) {}
void ZKSharedActionHandler::ownerAction(QObject *) {}
void ZKSharedActionHandler::groupAction(QObject *) {}
void ZKSharedActionHandler::addToDropStack(QObject *) {}
void ZKSharedActionHandler::shareOnDropbox(QObject *) {}
void ZKSharedActionHandler::manageDropboxAccess(QObject *) {}
void ZKSharedActionHandler::copyDropboxLink(QObject *) {}
void ZKSharedActionHandler::viewOnDropbox(QObject *) {}
void ZKSharedActionHandler::viewDropboxHistory(QObject *) {}
void ZKSharedActionHandler::viewDropboxComments(QObject *) {}

bool ZKSharedActionHandler::isVolumeWritableSelected() const { return false; }
bool ZKSharedActionHandler::isLabelSelected(int *) const { return false; }
int ZKSharedActionHandler::lockedSelectionState() const { return 0; }
int ZKSharedActionHandler::hideExtensionSelectionState() const { return 0; }
int ZKSharedActionHandler::invisibleSelectionState() const { return 0; }

QWidget *ZKSharedActionHandler::sheetWindow() const
{
    QWidget *w = m_delegate ? m_delegate->window_SAD() : nullptr;
    return (w && (w->windowFlags() & Qt::FramelessWindowHint)) ? nullptr : w;
}

ZKFileDescList ZKSharedActionHandler::pathListDescs() const { return {}; }
ZKFileDescList ZKSharedActionHandler::terminalDescs() const { return {}; }
