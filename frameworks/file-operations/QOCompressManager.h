#pragma once
// Compressing into an archive (formats 1–19, see QOCompress) and expanding archives. Calls
// return at once; the token's results hold "key_resultURLs": the archives made or the items
// expanded.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"
#include "ZKSingleton.h"

#include <QList>
#include <QUrl>

class QOCompressManager : public ZKSingleton<QOCompressManager> {
public:
    static QOCompressManager &sharedManager() { return sharedInstance(); }

    // `dstUrl` empty: the archive goes beside the items.
    void compressWithActionToken(const ZKActionTokenPtr &token, const QList<QUrl> &srcUrls, const QUrl &dstUrl, int format,
                                 bool setUID);
    // Each archive into the folder of the same index, or beside it when there is none.
    void expandWithActionToken(const ZKActionTokenPtr &token, const QList<QUrl> &srcUrls, const QList<QUrl> &dstDirUrls = {});

    static bool isExpandableFile(const ZKFileDescPtr &desc);
    static bool isExpandableNoBookFile(const ZKFileDescPtr &desc);

private:
    friend ZKSingleton;
    QOCompressManager() = default;
};
