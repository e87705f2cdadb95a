#pragma once
// How a folder or item is to be shown: whether packages count as folders, and the "other"
// dictionary ("browserID", "browserStyle", "ui", "ignoreGatekeeper", and
// "selectFolders": folders too are shown selected in their parent folder).

#include <QVariantMap>
#include <memory>

struct ZKRevealParameters {
    bool treatPackagesAsFolders = false;
    QVariantMap other;

    static std::shared_ptr<const ZKRevealParameters> params(bool treatPackagesAsFolders, QVariantMap other = {})
    {
        return std::make_shared<const ZKRevealParameters>(ZKRevealParameters{treatPackagesAsFolders, std::move(other)});
    }
};
using ZKRevealParametersPtr = std::shared_ptr<const ZKRevealParameters>;
