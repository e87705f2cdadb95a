#pragma once
// Gives every item below a folder the folder's own permission bits, owner and group, and, when
// asked, its access-control lists: folders get its access and default ACLs, other items its
// default ACL as their access ACL (its access ACL when it has no default one).
//
// Nothing is followed: the folder and every item are opened without following links, each item
// is changed through its own descriptor, and a symbolic link gets the owner and group itself and
// never a mode or an ACL. Files take the folder's mode exactly (execute bits included).

#include <QByteArray>

namespace ZKFolderAttributes {

// 0, or -errno of the first failure, which ends the walk; `failedPath` names the item.
int applyToContents(const QByteArray &folder, bool withACLs, QByteArray *failedPath = nullptr);

} // namespace ZKFolderAttributes
