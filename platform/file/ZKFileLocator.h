#pragma once
// Finds the image and media files (images, movies, sound) inside a folder, for a slide show.
//
// - Kinds come from the names alone (QMimeDatabase's globs, one look-up per extension), never from
//   the files' content, and nothing is stat'ed except entries whose kind the folder listing leaves
//   open: a walk over a large folder costs little more than reading its names.
// - The walk stops as soon as `maxCount` files are found. Level 1 is the folder's own entries,
//   level 2 adds its subfolders' entries, and so on; files of a folder come before its
//   subfolders' (depth first, in the order the folder lists them).
// - Hidden entries (a leading ".") are skipped; symbolic links are not followed, and a folder
//   reached twice (by a bind mount) is walked once. Unreadable or vanished folders are skipped.
// - `stop`, polled before each folder is opened, ends the walk early.
// Blocking: call it on a worker thread.

#include <QList>
#include <QString>
#include <atomic>

class ZKFileLocator {
public:
    // The found files' paths; an unreadable or missing `folder` gives none.
    static QList<QString> findImagesAndMedia(const QString &folder, int maxCount, int maximumSearchLevel,
                                             const std::atomic<bool> *stop = nullptr);
};
