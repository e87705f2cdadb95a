/*
 * Checks the components shown before against the folder to show, and reads the path from disk
 * again only when that comparison fails. The caller fills the input fields, calls
 * rebuildIfNeeded() and then reads the output fields; pathBarComponents and displayNames are
 * filled for the Rebuilt result alone. A run that was stopped leaves its outputs incomplete.
 */
#include "ZKPathBarThread.h"

#include "ZKDefaultDirectory.h"


QString ZKPathBarThread::componentName(const ZKFileDescPtr &desc)
{
    if (!desc)
        return {};
    if (desc->path() == QLatin1String("/"))
        return QStringLiteral("/");
    return desc->displayName();
}

void ZKPathBarThread::rebuildIfNeeded(const std::atomic<bool> *stopped)
{
    result = NothingChanged;
    bool needsRebuild = previousPathBarComponents.isEmpty();
    // By path: asking for the place itself would make its folder.
    if (!needsRebuild && previousPathBarComponents.last()->path() == ZKDefaultDirectory::airDropPath())
        needsRebuild = true;
    if (!needsRebuild) {
        for (const ZKFileDescPtr &component : std::as_const(previousPathBarComponents)) {
            if (stopped && *stopped)
                return;
            if (component->isComputer())
                continue;
            if (!component->stillExists() || component->freshDesc()->displayName() != component->displayName()) {
                needsRebuild = true;
                break;
            }
        }
    }
    if (!needsRebuild) {
        // With computer, "/", "/home" and "/home/ann" shown and index 3 selected, asking for
        // "/home" finds 2: only the selection moves and "/home/ann" stays in the bar.
        qsizetype found = -1;
        for (qsizetype i = 0; i < previousPathBarComponents.size(); ++i)
            if (previousPathBarComponents[i]->isEqualToDesc(desc)) {
                found = i;
                break;
            }
        if (found < 0) {
            needsRebuild = true;
        } else if (quint64(found) != previousSelectedIndex) {
            selectedIndex = quint64(found);
            result = SelectionChanged;
            return;
        } else {
            selectedIndex = previousSelectedIndex;
            return;
        }
    }
    rebuild(stopped);
    // The folder itself is the last component, so four components select index 3. A null or
    // invalid folder gives no components and no selection, yet still counts as Rebuilt.
    selectedIndex = pathBarComponents.isEmpty() ? kNoSelection : quint64(pathBarComponents.size() - 1);
    result = Rebuilt;
}

void ZKPathBarThread::rebuild(const std::atomic<bool> *stopped)
{
    pathBarComponents.clear();
    displayNames.clear();
    if (!desc || !desc->isValid())
        return;
    ZKFileDescList list{ZKDefaultDirectory::computer()};
    // Cloud-drive, device and AirDrop roots have no counterpart here: every folder starts at the computer.
    if (!desc->isComputer())
        list += desc->pathComponents();
    for (const ZKFileDescPtr &component : std::as_const(list)) {
        if (stopped && *stopped)
            return;
        // Reads the attributes here, for the icon drawn on the main thread.
        if (!component->isComputer())
            (void)component->isDirectory();
        displayNames << componentName(component);
    }
    // Set only after the last name was read, so a stopped build leaves this list empty.
    pathBarComponents = list;
}
