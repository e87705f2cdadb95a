#pragma once
// What the build says about Ombrix itself: its version, the addresses of its home page, support,
// help, help videos and issue tracker, the base address of its update feeds, its licence and the
// README that stands in for a help address. An address the build leaves empty hides the command
// that would open it. Set with CMake cache variables (app/shell/CMakeLists.txt); tests replace them.

#include <QString>

struct OmbrixBuildConfig {
    QString version;
    QString homepage;
    QString support;
    QString help;
    QString helpVideos;
    QString issues;
    QString updateFeedBase;    // the folder of the update feeds ("…/relcast.xml" and the others)
    QString licenseName;       // as the About box shows it
    QString licenseResource;   // the licence text in the resources, "" when the build ships none
    QString readme;            // the installed README
    QString sourceReadme;      // the README of the tree the program was built from

    static const OmbrixBuildConfig &current();
    static void setCurrent(const OmbrixBuildConfig &config);
    static OmbrixBuildConfig fromBuild();
    // The help address, else the README (installed, else the built tree's) as a file address;
    // empty when there is neither.
    QString helpOrReadme() const;
};
