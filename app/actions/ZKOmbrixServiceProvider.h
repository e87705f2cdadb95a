#pragma once
// The data types the application offers to other programs for a selection (what a browser writes
// for a Services or D-Bus request): file URLs, our list of file names, and plain text, in this
// order.

#include "ZKDragDropUtils.h"

#include <QStringList>

class ZKOmbrixServiceProvider {
public:
    static QStringList pasteboardTypes()
    {
        return {kZKUriListMimeType, kZKOmbrixFilenamesMimeType, kZKPlainTextMimeType};
    }
};
