#include "OmbrixAppController.h"

#include "QOUtilities.h"
#include "ZKKeyedArchive.h"
#include "ZKPropertyListValues.h"
#include "ZKUserDefaults.h"

#include <QFontDatabase>

namespace {
QVariant archivedFixedPitchFont()
{
    return ZKPropertyListFromFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QVariant archivedTerminalFont()
{
    // Where Monaco is missing the fixed-pitch hint makes the font system choose the monospace face
    // (a family it does not know otherwise falls back to a proportional one).
    QFont font(QStringLiteral("Monaco"));
    font.setPointSizeF(11.0);
    font.setStyleHint(QFont::Monospace);
    return ZKPropertyListFromFont(font);
}

QVariant archivedSpotlightPredicate()
{
    ZKKeyedArchiver predicate(QStringLiteral("ZKSpotlightPredicate"));
    predicate.encode(QStringLiteral("format"), QStringLiteral("kMDItemDisplayName IN[cd] ''"));
    return predicate.archive();
}

QVariantList smartSortOrder()
{
    QVariantList order;
    for (qint64 type = 0; type < 4; ++type)
        order.append(QVariantMap{{QStringLiteral("type"), type}, {QStringLiteral("enabled"), true}});
    return order;
}
} // namespace

QVariantMap OmbrixAppController::factoryDefaults()
{
    const auto i32 = [](qint32 v) { return QVariant(v); };
    const auto u64 = [](quint64 v) { return QVariant(v); };
    const QVariantList smartSort = smartSortOrder();   // built first
    return {
        {QStringLiteral("openVolumesInNewWindow"), false},
        {QStringLiteral("NSRecentDocumentsLimit"), i32(25)},
        {QStringLiteral("globalAppsMenuEnabled"), true},
        {QStringLiteral("warnBeforeEmptyTrash"), true},
        {QStringLiteral("kOpenNewBrowserOnLaunch"), true},
        {QStringLiteral("kQuitFinderWhenLaunched"), false},
        {QStringLiteral("kOpenTextEditDocumentsInTextEditor"), true},
        {QStringLiteral("kOpenWordDocumentsInTextEditor"), false},
        {QStringLiteral("kOpenImageFilesInImageViewer"), false},
        {QStringLiteral("showIconPreviewsOnNetworkVolumes"), true},
        {QStringLiteral("DrawBlueBackgroundOnShelf"), true},
        {QStringLiteral("kRevealInOmbrixEnabledPreferenceKey"), false},
        {QStringLiteral("kAutomaticallyOpenTextFilesInEditor"), true},
        {QStringLiteral("kDefaultTextFileExtension"), QStringLiteral("txt")},
        {QStringLiteral("smbRefreshInterval"), i32(3)},
        {QStringLiteral("kCompressInSameDirectory"), true},
        {QStringLiteral("kDecompressInSameDirectory"), true},
        {QStringLiteral("kDecompressWithOmbrix"), true},
        {QStringLiteral("iconGridFraction"), 0.13},
        {QStringLiteral("desktopGridFraction"), 0.13},
        {QStringLiteral("kEnterKeyStartsRename"), true},
        {QStringLiteral("kReturnKeyStartsRename"), true},
        {QStringLiteral("QORevealCompressedItems"), true},
        {QStringLiteral("ZKRevealExpandedItems"), true},
        {QStringLiteral("kShowFindPreviewDrawer"), true},
        {QStringLiteral("kShowFindPathDrawer"), true},
        {QStringLiteral("kSearchInsidePackages"), true},
        {QStringLiteral("kSearchInsideSystemFolder"), true},
        {QStringLiteral("smartSortOrderArray"), smartSort},
        {QStringLiteral("textEditorApplicationPath"), QString(QLatin1String(""))},
        {QStringLiteral("kTerminalApplicationPath"), QString(QLatin1String(""))},
        {QStringLiteral("checkForUpdates"), true},
        {kZKUpdateSendsSystemProfile, true},
        {QStringLiteral("revealFKey"), i32(63236)},                        // F1's function-key character
        {QStringLiteral("revealFKeyModifiers"), u64(1048576)},             // the command modifier bit
        {QStringLiteral("revealFKeyEnabled"), true},
        {QStringLiteral("applicationLauncherFKey"), i32(63243)},           // F8
        {QStringLiteral("applicationLauncherFKeyModifiers"), u64(1048576)},
        {QStringLiteral("applicationLauncherFKeyEnabled"), true},
        {QStringLiteral("ZKGridVerticalLayoutIconSize"), i32(14)},
        {QStringLiteral("ZKUseSmallFontForContextualMenuPrefKey"), false},
        {QStringLiteral("kRevealInOmbrixBehaviorPrefKey"), i32(0)},
        {QStringLiteral("kZKNewWindowsViewType"), i32(1)},                 // list
        {QStringLiteral("preview_font"), archivedFixedPitchFont()},
        {QStringLiteral("kIgnoreRTF"), false},
        {QStringLiteral("kIgnoreHTML"), false},
        {QStringLiteral("kPreviewEncoding"), i32(0)},
        {QStringLiteral("autoPlayMoviesInPreview"), false},
        {QStringLiteral("ignoreRTFInTextEditor"), false},
        {QStringLiteral("ignoreHTMLInTextEditor"), true},
        {QStringLiteral("kDefaultFormatIsRichText"), true},
        {QStringLiteral("textEditor_font"), archivedFixedPitchFont()},
        {QStringLiteral("kShowRuler"), true},
        {QStringLiteral("kCheckSpellingWhileTyping"), true},
        {QStringLiteral("kWrapToPage"), false},
        {QStringLiteral("kEncodingPrefForReadingKey"), i32(0)},
        {QStringLiteral("kEncodingPrefForWritingKey"), i32(0)},
        {QStringLiteral("kSpringLoadedTimerInterval"), 1.3},
        {QStringLiteral("kSpringLoadedFolders"), true},
        {QStringLiteral("QLEnableTextSelection"), false},
        {QStringLiteral("hideTabBarForSingleTab"), true},
        {QStringLiteral("QLEnableXRayFolders"), true},
        {QStringLiteral("kZKSpotlightSearch"), archivedSpotlightPredicate()},
        {QStringLiteral("QOPreserveCollapsedPane"), true},
        {QStringLiteral("kShowDualPaneCommandNotifications"), true},
        {QStringLiteral("ZKTerminalAntialias"), true},
        {QStringLiteral("ZKTerminalFont"), archivedTerminalFont()},
        {QStringLiteral("ZKTerminalTextColor"), ZKPropertyListFromColor(Qt::black)},
        {QStringLiteral("ZKTerminalBackgroundColor"), ZKPropertyListFromColor(Qt::white)},
        {QStringLiteral("ZKTerminalCursorColor"), ZKPropertyListFromColor(Qt::red)},
        {QStringLiteral("ZKTerminalSelectionColor"), ZKPropertyListFromColor(Qt::darkGray)},
        {QStringLiteral("ZKTerminalOptionKeyMeta"), true},
        {QStringLiteral("ZKTerminalDeleteCtlrH"), true},
        {QStringLiteral("ZKTerminalCopyOnSelect"), true},
        {QStringLiteral("ZKTerminalMiddleClickPaste"), true},
        {QStringLiteral("ZKFileOpErrorAutoResponseType"), i32(1)},
        {QStringLiteral("ZKShowDropboxV2LinkAlert"), true},
        {QStringLiteral("QOUseSystemColors"), QOUtilities::runningOnMojave()},
        {QStringLiteral("QOTitlebarShown"), true},
        {kZKUpdateAutomaticallyChecks, true},
        {kZKUpdateCheckInterval, i32(86400)},                              // one day
    };
}

void OmbrixAppController::registerFactoryDefaults(ZKUserDefaults *defaults)
{
    (defaults ? *defaults : ZKUserDefaults::standardUserDefaults()).registerDefaults(factoryDefaults());
}
