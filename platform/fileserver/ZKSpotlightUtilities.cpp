/*
 * Turns a search scope into the list of folders to start from, reading mounts through ZKVolumeMgr.
 * The list can be empty, as when no network volume is mounted.
 */
#include "ZKSpotlightUtilities.h"

#include "ZKDefaultDirectory.h"
#include "ZKVolume.h"

ZKFileDescList ZKSpotlightUtilities::descsForLocationScope(LocationScope scope)
{
    ZKFileDescList out;
    switch (scope) {
    case HomeScope:
        if (const ZKFileDescPtr home = ZKDefaultDirectory::home())
            out.append(home);
        break;
    case ComputerScope:
        // The root is added here, so its own table entry is passed over below.
        out.append(ZKFileDesc::descNoResolve(QByteArray("/")));
        for (const ZKVolumePtr &v : ZKVolumeMgr::volumes())
            if (!v->network && v->mountPoint != "/")
                out.append(ZKFileDesc::descNoResolve(v->mountPoint));
        break;
    case NetworkScope:
        for (const ZKVolumePtr &v : ZKVolumeMgr::volumes())
            if (v->network)
                out.append(ZKFileDesc::descNoResolve(v->mountPoint));
        break;
    }
    return out;
}
