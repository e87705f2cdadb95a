#pragma once
// The folders a search of a scope looks in: the computer (the root and every local volume a
// person sees), the home folder, or the network (the mounted network volumes).

#include "ZKFileDesc.h"

class ZKSpotlightUtilities {
public:
    enum LocationScope { ComputerScope, HomeScope, NetworkScope };
    // From the cached mount table: never waits on a volume.
    static ZKFileDescList descsForLocationScope(LocationScope scope);
};
