#pragma once
// The standard places: home, the XDG user folders (from "user-dirs.dirs"), the trash, the
// temporary folder, the application folders, and the virtual computer root whose contents are the
// mounted volumes.

#include "ZKFileDesc.h"

class ZKDefaultDirectory {
public:
    static ZKFileDescPtr computer();          // virtual; see computerContents()
    static ZKFileDescList computerContents(); // the mount points of the volumes a user sees
    static ZKFileDescPtr root();              // "/"
    static ZKFileDescPtr home();
    static ZKFileDescPtr desktop();
    static ZKFileDescPtr documents();
    static ZKFileDescPtr downloads();
    static ZKFileDescPtr music();
    static ZKFileDescPtr pictures();
    static ZKFileDescPtr movies();            // XDG "VIDEOS"
    static ZKFileDescPtr publicShare();
    static ZKFileDescPtr templates();
    static ZKFileDescPtr userPreferences();   // $XDG_CONFIG_HOME, where programs keep their settings
    static ZKFileDescPtr userLibrary();       // $XDG_DATA_HOME, where programs keep their data
    static ZKFileDescPtr trash();             // the home trash's "files" folder
    static ZKFileDescPtr tmp();
    static QString tmpPath();
    static ZKFileDescPtr applications();      // the user's own launchers folder
    static ZKFileDescList applicationDirectories();  // $XDG_DATA_HOME and each $XDG_DATA_DIRS "applications"
    // The nearby-sharing place: $XDG_DATA_HOME/Ombrix/Nearby Sharing, an empty folder made (0700)
    // when first asked for. A browser pane shows the nearby-sharing view in place of its contents.
    static ZKFileDescPtr airDrop();
    static QString airDropPath();
    static QByteArray userDirectory(const char *xdgName, const char *fallback);
    // The user's own plug-in bundles: $XDG_DATA_HOME/Ombrix/PlugIns (not made here).
    static QString userApplicationSupportPluginsPath();
};
