/*
 * Keeps one process-wide configuration, filled from the build macros on first use and handed out
 * by reference. Replacing it assigns into the same object, so references taken earlier show the
 * new values.
 */
#include "OmbrixBuildConfig.h"
#include "OmbrixBuildValues.h"

#include <QFileInfo>
#include <QUrl>

namespace {
OmbrixBuildConfig &stored()
{
    static OmbrixBuildConfig config = OmbrixBuildConfig::fromBuild();
    return config;
}
} // namespace

OmbrixBuildConfig OmbrixBuildConfig::fromBuild()
{
    OmbrixBuildConfig c;
    c.version = QStringLiteral(OMBRIX_BUILD_VERSION);
    c.homepage = QStringLiteral(OMBRIX_BUILD_HOMEPAGE_URL);
    c.support = QStringLiteral(OMBRIX_BUILD_SUPPORT_URL);
    c.help = QStringLiteral(OMBRIX_BUILD_HELP_URL);
    c.helpVideos = QStringLiteral(OMBRIX_BUILD_HELP_VIDEOS_URL);
    c.issues = QStringLiteral(OMBRIX_BUILD_ISSUES_URL);
    c.updateFeedBase = QStringLiteral(OMBRIX_BUILD_UPDATE_FEED_URL);
    c.licenseName = QStringLiteral(OMBRIX_BUILD_LICENSE_NAME);
    c.licenseResource = QStringLiteral(OMBRIX_BUILD_LICENSE_RESOURCE);
    c.readme = QStringLiteral(OMBRIX_BUILD_README);
    c.sourceReadme = QStringLiteral(OMBRIX_BUILD_SOURCE_README);
    return c;
}

const OmbrixBuildConfig &OmbrixBuildConfig::current()
{
    return stored();
}

void OmbrixBuildConfig::setCurrent(const OmbrixBuildConfig &config)
{
    stored() = config;
}

QString OmbrixBuildConfig::helpOrReadme() const
{
    if (!help.isEmpty())
        return help;
    // The installed README wins over the source one. isFile() passes over a path that is missing
    // or names a directory, so with help empty and only sourceReadme on disk, the result is the
    // file: address of sourceReadme.
    for (const QString &file : {readme, sourceReadme})
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return QUrl::fromLocalFile(file).toString();
    return {};
}
