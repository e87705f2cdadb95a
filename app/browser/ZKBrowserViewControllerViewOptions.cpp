// The view-option and sorting side of ZKBrowserViewController: which options model it uses,
// options that wait for a new folder's listing, how options become the listing settings, and
// sorting by hand.

#include "ZKBrowserViewController.h"

#include "ZKDirectoryAttributesStore.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptionsMgr.h"

#include <QWidget>

int ZKBrowserViewController::browserStyle() const
{
    return ZKViewOptions::sharedInstance().browserStyleForController(this);
}

// Makes the model on first use, so this const getter can add an observer and post a notification.
// When no options are found the member stays null and the next call asks again.
std::shared_ptr<ZKCommonViewOptionsModel> ZKBrowserViewController::viewOptionsModel() const
{
    if (!m_viewOptionsModel) {
        auto *self = const_cast<ZKBrowserViewController *>(this);
        self->setViewOptionsModel(ZKViewOptions::sharedInstance().viewOptionsWithController(this));
    }
    return m_viewOptionsModel;
}

// Swaps the observed model but does not apply its options to the listing; callers follow with
// handleViewOptionsNotification(nullptr). Passing the current model leaves the observer and the
// custom sort flag alone, yet still posts the change.
void ZKBrowserViewController::setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model)
{
    if (model != m_viewOptionsModel) {
        // Without this, changes to the old model would still run the handler, which reads the
        // values of the current one.
        if (m_viewOptionsModel)
            m_viewOptionsModel->removeObserver(this);
        m_viewOptionsModel = model;
        if (m_viewOptionsModel) {
            // The new model brings its own sort, so a sort made by hand under the previous one no
            // longer has to be protected. A null model leaves the flag as it was.
            m_hasCustomSortSettings = false;
            m_viewOptionsModel->addObserver(this, [this](const ZKNotification &n) { handleViewOptionsNotification(&n); });
        }
    }
    ZKNotificationCenter::defaultCenter().post(ZKBrowserViewOptionsChangedNotification, m_viewOptionsModel.get());
}

// Needs the data manager in place, as both steps skip the listing settings without one. Both are
// virtual, so a call from the base constructor would miss the subclass overrides.
void ZKBrowserViewController::initWithPreferences()
{
    handleViewOptionsNotification(nullptr);
    handleDefaultColorOptionsChanged();
}

void ZKBrowserViewController::flushPendingViewOptionsModel()
{
    if (!m_pendingViewOptionsModel)
        return;
    // The member is emptied before anything is applied, so code that runs during the switch and
    // calls back here finds nothing pending.
    const auto pending = std::move(m_pendingViewOptionsModel);
    m_pendingViewOptionsModel.reset();
    // The model has to be current first, because the handler reads its values through
    // viewOptionsModel().
    setViewOptionsModel(pending);
    handleViewOptionsNotification(nullptr);
}

// With default colours on, the model's own text colour is ignored but not overwritten, so it
// applies again once they are turned off.
QColor ZKBrowserViewController::textColorForOptions(const ZKCommonViewOptionsModel &model) const
{
    return model.useDefaultColors() ? ZKViewOptions::colorSetForController(this).textColor : model.textColor();
}

// Refreshes the text colour only for a model that follows the default colours; a colour chosen in
// the options stays in the listing settings.
void ZKBrowserViewController::handleDefaultColorOptionsChanged()
{
    const auto model = viewOptionsModel();
    if (m_dataMgr && model && model->useDefaultColors())
        m_dataMgr->serverSettings()->setTextColor(ZKViewOptions::colorSetForController(this).textColor);
}

ZKSortDescriptors ZKBrowserViewController::sortDescriptorsForArrangeOrder(int arrangeOrder, bool arrangeAscending,
                                                                          int sortOrder, bool sortAscending)
{
    return ZKFileServer::sortDescriptors(arrangeOrder, arrangeAscending, sortOrder, sortAscending);
}

// Smart sort is not part of the descriptors; it travels as a listing setting of its own.
ZKSortDescriptors ZKBrowserViewController::createSortDescriptors(const ZKCommonViewOptionsModel &model)
{
    return sortDescriptorsForArrangeOrder(model.arrangeOrder(), model.arrangeAscending(), model.sortOrder(),
                                          model.sortAscending());
}

QVariantMap ZKBrowserViewController::fileServerSettingsFromViewOptions(const ZKCommonViewOptionsModel &model) const
{
    return fileServerSettingsFromViewOptions(model, textColorForOptions(model));
}

QVariantMap ZKBrowserViewController::fileServerSettingsFromViewOptions(const ZKCommonViewOptionsModel &model,
                                                                       const QColor &textColor)
{
    // Some options exist only in the list or desktop model; for other models the casts give null
    // and these entries become false. An icon model, for example, yields useRelativeDates false
    // and hideHardDisks false.
    const auto *list = dynamic_cast<const ZKListViewOptionsModel *>(&model);
    const auto *desktop = dynamic_cast<const ZKDesktopOptionsModel *>(&model);
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Several entries are the inverse of the option: showInvisibles false becomes hideInvisibles
    // true, and a desktop model with includeHardDisks true gives hideHardDisks false.
    // hideNetworkVolume depends on the model type alone.
    QVariantMap dict{
        {QStringLiteral("sortDescriptors"), QVariant::fromValue(createSortDescriptors(model))},
        {QStringLiteral("textFont"), model.font()},
        {QStringLiteral("boldFolders"), model.boldFolders()},
        {QStringLiteral("italicizeAliases"), model.italicizeAliases()},
        {QStringLiteral("dimInvisibles"), model.dimInvisibles()},
        {QStringLiteral("treatPackagesAsFolders"), model.treatPackagesAsFolders()},
        {QStringLiteral("alwaysShowFileExtensions"), model.alwaysShowFileExtensions()},
        {QStringLiteral("smartSort"), model.smartSort()},
        {QStringLiteral("showIconPreview"), model.showIconPreview()},
        {QStringLiteral("hideInvisibles"), !model.showInvisibles()},
        {QStringLiteral("useRelativeDates"), list ? list->useRelativeDates() : false},
        {QStringLiteral("calculateFolderSizes"), list ? list->calculateAllSizes() : false},
        {QStringLiteral("hideHardDisks"), desktop ? !desktop->includeHardDisks() : false},
        {QStringLiteral("hideRemovableMedia"), desktop ? !desktop->includeRemovableMedia() : false},
        {QStringLiteral("hideNetworkServers"), desktop ? !desktop->includeNetworkServers() : false},
        {QStringLiteral("hideNetworkVolume"), desktop != nullptr},
        {QStringLiteral("textColor"), textColor},
        {QStringLiteral("showIconPreviewOnNetworkVolumes"), defaults.boolForKey(QStringLiteral("showIconPreviewsOnNetworkVolumes"))},
    };
    // Without the factory default (registered by the application) the listing keeps its own
    // order of kinds, which is the same.
    const QVariantList smartOrder = defaults.arrayForKey(QStringLiteral("smartSortOrderArray"));
    if (!smartOrder.isEmpty())
        dict.insert(QStringLiteral("smartSortOrderArray"), smartOrder);
    return dict;
}

// With a request, prepares the options of its folder and then lists it. With nullptr, puts the
// options of the folder already shown into effect and lists nothing.
void ZKBrowserViewController::setNewRequestAndViewOptions(const ZKFileServerRequestPtr &request,
                                                          const ZKRevealParametersPtr &params)
{
    const int style = browserStyle();
    // The column and desktop styles always show their style's default options.
    if (style != ZKBrowserViewStyleColumn && style != ZKBrowserViewStyleDesktop) {
        const ZKFileServerRequestPtr current = serverRequest();
        // With neither a request nor a listed folder there is no key to look up, so the options
        // stay as they are.
        const ZKFileDescPtr dir = request ? request->directory() : (current ? current->directory() : nullptr);
        const auto options = dir ? ZKViewOptionsMgr::sharedInstance().optionsForViewStyle(style, dir->dictionaryKey(), m_browserID)
                                 : nullptr;
        if (options) {
            if (request) {
                // Asking for the same location again, as a reload does, keeps the current model
                // and with it any sort made by hand.
                if (!current || !current->isLocationEqual(request)) {
                    // The new folder is listed with its own sort and filters; its options become
                    // current once that listing has arrived.
                    m_pendingViewOptionsModel = options;
                    // Has to come before setServerRequest() below, so that the new listing starts
                    // with these settings while the old rows still go by the current model.
                    if (m_dataMgr)
                        m_dataMgr->setServerSettings(ZKFileServerSettings::settings(fileServerSettingsFromViewOptions(*options)));
                }
            } else {
                // No listing is on its way that would flush pending options, so they take effect
                // at once.
                setViewOptionsModel(options);
                handleViewOptionsNotification(nullptr);
            }
        }
    }
    if (request)
        setServerRequest(request, params);
}

// A notification that names only the font sets the font and answers false. Sort descriptors are
// never written here; the caller does that when the answer is true.
bool ZKBrowserViewController::applyListingOptions(ZKFileServerSettings &settings, const ZKCommonViewOptionsModel &model,
                                                  const QColor &textColor, const ZKNotification *n,
                                                  bool hasCustomSortSettings)
{
    auto names = [n](const QStringList &keys) { return !n || n->containsAnyKey(keys); };

    // Either key can change the resulting colour: switching useDefaultColors alone selects a
    // different source for it.
    if (names({QStringLiteral("textColor"), QStringLiteral("useDefaultColors")}))
        settings.setTextColor(textColor);
    if (names({QStringLiteral("showInvisibles")}))
        settings.setHideInvisibles(!model.showInvisibles());
    if (names({QStringLiteral("font")}))
        settings.setTextFont(model.font());
    if (names({QStringLiteral("boldFolders")}))
        settings.setBoldFolders(model.boldFolders());
    if (names({QStringLiteral("italicizeAliases")}))
        settings.setItalicizeAliases(model.italicizeAliases());
    if (names({QStringLiteral("dimInvisibles")}))
        settings.setDimInvisibles(model.dimInvisibles());
    if (names({QStringLiteral("treatPackagesAsFolders")}))
        settings.setTreatPackagesAsFolders(model.treatPackagesAsFolders());
    if (names({QStringLiteral("alwaysShowFileExtensions")}))
        settings.setAlwaysShowFileExtensions(model.alwaysShowFileExtensions());
    if (names({QStringLiteral("showIconPreview")}))
        settings.setShowIconPreview(model.showIconPreview());
    if (names({QStringLiteral("smartSort")}))
        settings.setSmartSort(model.smartSort());

    // A full pass with nullptr answers true even after a sort by hand. With that flag set, a
    // notification naming sortOrder answers false for the style's default model and true for a
    // folder's own.
    if (!names({QStringLiteral("arrangeOrder"), QStringLiteral("arrangeAscending"), QStringLiteral("sortOrder"),
                QStringLiteral("sortAscending")}))
        return false;
    // A hand-made sort stands against changes of the style's default options.
    return !(n && hasCustomSortSettings && ZKViewOptionsMgr::sharedInstance().isDefaultViewOption(&model));
}

void ZKBrowserViewController::handleViewOptionsNotification(const ZKNotification *n)
{
    const auto model = viewOptionsModel();
    if (!m_dataMgr || !model)
        return;
    // The listing's settings object is changed in place, so options the notification does not name
    // keep their values.
    const ZKFileServerSettingsPtr settings = m_dataMgr->serverSettings();
    if (!applyListingOptions(*settings, *model, textColorForOptions(*model), n, m_hasCustomSortSettings))
        return;
    const ZKSortDescriptors descriptors = createSortDescriptors(*model);
    settings->setSortDescriptors(descriptors);
    syncUISortSettings(descriptors);
}

// Records a sort made by hand in the options model and in the listing settings. The folder gets
// its own options first, so that in styles with options per folder the sort is not written into
// the style's defaults.
void ZKBrowserViewController::updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool syncUI)
{
    switchToDirectoryViewOptions();
    // Set after the switch, because installing another model there clears this flag.
    m_hasCustomSortSettings = true;
    // Fetched after the switch for the same reason: a model taken earlier could be the one just
    // replaced.
    const auto model = viewOptionsModel();
    const int arrangeOrder = ZKFileServer::arrangeOrderForSortDescriptors(descriptors);
    const bool arrangeAscending = ZKSortDescriptor::arrangeAscending(descriptors);
    const int sortOrder = ZKFileServer::sortOrderForSortDescriptors(descriptors);
    const bool sortAscending = ZKSortDescriptor::sortAscending(descriptors);
    if (model) {
        model->setArrangeOrder(arrangeOrder);
        model->setArrangeAscending(arrangeAscending);
        model->setSortOrder(sortOrder);
        model->setSortAscending(sortAscending);
    }
    // Written after the model's setters, so the complete sort stands last even if a setter
    // notifies the observer while only some of the four values are new. Rebuilding from those
    // values gives the same form as createSortDescriptors().
    if (m_dataMgr)
        m_dataMgr->serverSettings()->setSortDescriptors(
            sortDescriptorsForArrangeOrder(arrangeOrder, arrangeAscending, sortOrder, sortAscending));
    if (syncUI)
        syncUISortSettings(descriptors);
}

void ZKBrowserViewController::switchToDirectoryViewOptions()
{
    // The column and desktop styles have no options per folder: switching would only mark the
    // folder as no longer following the defaults in the list and icon styles.
    const int style = browserStyle();
    if (style == ZKBrowserViewStyleColumn || style == ZKBrowserViewStyleDesktop)
        return;
    const ZKFileServerRequestPtr request = serverRequest();
    const ZKFileDescPtr dir = request ? request->directory() : nullptr;
    if (!dir)
        return;
    const QString key = dir->dictionaryKey();
    ZKDirectoryAttributesStore &store = ZKDirectoryAttributesStore::sharedInstance();
    // A folder that already has its own options is left alone, so a second sort does not copy the
    // current model over them again.
    if (!store.useDefaultViewOptions(key, m_browserID))
        return;
    // Taken before the switch, since these are the values on screen that the folder's own options
    // must start from.
    const auto current = viewOptionsModel();
    // Cleared before the lookup below, so that the lookup already sees the folder as no longer
    // following the defaults and the copy does not land in them.
    store.setUseDefaultViewOptions(false, key, m_browserID);
    if (const auto own = ZKViewOptionsMgr::sharedInstance().optionsForViewStyle(style, key, m_browserID); own && current)
        own->updateWithOptionsModel(*current);
    // The null request takes the branch that installs the folder's options immediately, without
    // listing the folder again.
    setNewRequestAndViewOptions(nullptr, nullptr);
    // Comes last so that whoever reads the options on this notification finds the new model.
    ZKNotificationCenter::defaultCenter().post(NSWindowDidBecomeKeyNotification, window());
}
