// The contextual menu must open at once whatever the selection. Two ratios, each measured in the
// same run against its small anchor:
// - the contextual menu filled (items built, worker started) with 100,000 items selected beside
//   one selected; the selection facts come from the view's cached answers (a list held, flags
//   answered at once), as a browser model gives them;
// - the Alt folder list of a 100,000-entry folder beside a 40-entry folder.
// Targets: both ratios ≤ 2.

#include "BenchStats.h"
#include "ZKBrowserContextualMenu.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuCommandMgrDelegate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// One object plays both roles: the menu gets its helper from contextualMenuHelper(), which answers
// this same object, and then asks it for the selection. Apart from what comes from descs, each
// answer is a constant, so it does not change with the selection.
struct Cached : ZKMenuCommandMgrDelegate, ZKBrowserContextualMenuProtocol {
    ZKFileDescList descs;
    qsizetype menuCommandMgr_numItemsSelected() const override { return descs.size(); }
    // value(0) answers a null pointer for an empty list, where indexing would be out of bounds.
    ZKFileDescPtr menuCommandMgr_firstSelectedDesc(bool) const override { return descs.value(0); }
    ZKFileDescList menuCommandMgr_selectedDescs(bool) const override { return descs; }
    bool menuCommandMgr_onlyAliasSelected() const override { return false; }
    bool menuCommandMgr_onlyNoAliasSelected() const override { return true; }
    bool menuCommandMgr_isPackageSelected(bool) const override { return false; }
    bool menuCommandMgr_isDirectorySelected(bool) const override { return false; }
    bool menuCommandMgr_isVolumeSelected() const override { return false; }
    bool menuCommandMgr_onlyEjectableSelected() const override { return false; }
    bool menuCommandMgr_isImageOrMediaSelected() const override { return false; }
    bool menuCommandMgr_showInvisibles() const override { return false; }
    bool menuCommandMgr_treatPackagesAsFolders() const override { return false; }
    ZKFileDescPtr menuCommandMgr_containingDirectory() const override { return {}; }
    bool menuCommandMgr_isDesktop() const override { return false; }
    ZKMenuCommandMgrDelegate *contextualMenuHelper(ZKBrowserContextualMenu *, QWidget **) override { return this; }
};

// Calls f the given number of times and answers the median of the single times, so a slow first
// call hardly moves the result.
template <typename F>
double medianMs(int rounds, F f)
{
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        // Nanoseconds to milliseconds: 2,500,000 becomes 2.5.
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Runs after the clock is read: events queued by one round are neither counted in it nor
        // left to pile up for the next.
        QCoreApplication::processEvents();
    }
    return median(t);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, since that is when Qt picks its platform
    // plug-in.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QByteArray big = QFile::encodeName(root.path()) + "/big", small = QFile::encodeName(root.path()) + "/small";
    // Names run from file0 to file99999. The descriptors below build their paths by the same
    // pattern, so the two must be changed together.
    makeFilesOnce(big, 100000, [](int i) { return QByteArray("file") + QByteArray::number(i); });
    makeFilesOnce(small, 40, [](int i) { return QByteArray("file") + QByteArray::number(i); });

    Cached one, many;
    one.descs = {ZKFileDesc::descNoResolve(small + "/file0")};
    for (int i = 0; i < 100000; ++i)
        many.descs.append(ZKFileDesc::descNoResolve(big + "/file" + QByteArray::number(i)));
    // Each menu works on its delegate by address, so one and many have to outlive both menus.
    ZKBrowserContextualMenu *oneMenu = ZKBrowserContextualMenu::menu(&one), *manyMenu = ZKBrowserContextualMenu::menu(&many);
    const double tOne = medianMs(30, [&] { oneMenu->fill(false); });
    const double tMany = medianMs(30, [&] { manyMenu->fill(false); });
    // A ratio near 1 means the selection's size does not matter: 0.500 ms against 0.800 ms prints
    // 1.60.
    std::printf("contextual menu: 1 selected %.3f ms, 100000 selected %.3f ms, ratio %.2f (target ≤ 2)\n", tOne, tMany, tMany / tOne);

    Cached bigFolder, smallFolder;
    bigFolder.descs = {ZKFileDesc::descNoResolve(big)};
    smallFolder.descs = {ZKFileDesc::descNoResolve(small)};
    // Both folders are listed into this same menu, the small one first.
    QMenu menu;
    auto &mgr = ZKMenuCommandMgr::sharedInstance();
    const double tSmall = medianMs(30, [&] { mgr.contextualMenu(&smallFolder, nullptr, true, false, &menu); });
    const double tBig = medianMs(30, [&] { mgr.contextualMenu(&bigFolder, nullptr, true, false, &menu); });
    std::printf("Alt folder list: 40 entries %.3f ms, 100000 entries %.3f ms, ratio %.2f (target ≤ 2)\n", tSmall, tBig, tBig / tSmall);
    // The delegates are detached before the menus are deleted; both live on the stack until main
    // returns.
    oneMenu->clearDelegate();
    manyMenu->clearDelegate();
    delete oneMenu;
    delete manyMenu;
    return 0;
}
