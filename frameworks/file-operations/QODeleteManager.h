#pragma once
// Deleting for good (not to the trash). Calls return at once; the token's result lists what was
// removed ("key_resultURLs") and what failed.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"
#include "ZKSingleton.h"

class QODeleteManager : public ZKSingleton<QODeleteManager> {
public:
    static QODeleteManager &sharedManager() { return sharedInstance(); }
    // Level 0 unlinks; 1 and above overwrite each file once first (see QODelete).
    void deleteWithActionToken(const ZKActionTokenPtr &token, const ZKFileDescList &srcDescs, int securityLevel, bool setUID);
    // Every item named `name` below `folder` (`files` is not used: the whole folder is searched);
    // with `displayOnly` they are only listed. `token` may be null.
    void deleteMatchingItems(const ZKFileDescPtr &folder, const ZKFileDescList &files, const QString &name, bool displayOnly,
                             const ZKActionTokenPtr &token = nullptr);

private:
    friend ZKSingleton;
    QODeleteManager() = default;
};
