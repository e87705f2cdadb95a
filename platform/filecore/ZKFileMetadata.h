#pragma once
// Tags, labels, comments and ratings, kept in the extended attributes that other Linux file
// managers read and write:
//   "user.xdg.tags"      tags, UTF-8, joined with "," (no spaces); read with blanks trimmed
//   "user.xdg.comment"   free text
//   "user.baloo.rating"  an ASCII number 0–10 (half stars)
//   "user.ombrix.labels" our colour labels, label numbers 1–7 joined with "," (labels have no
//                        shared convention)
//   "user.ombrix.stationery" "1" on a document that is a template: opening it opens a fresh copy
// Writing an empty value removes the attribute. Symbolic links cannot carry user attributes on
// Linux: reads answer nothing and writes fail with EPERM. Every call reads or writes the disk.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class ZKFileMetadata {
public:
    static constexpr const char *kTagsAttr = "user.xdg.tags";
    static constexpr const char *kCommentAttr = "user.xdg.comment";
    static constexpr const char *kRatingAttr = "user.baloo.rating";
    static constexpr const char *kLabelsAttr = "user.ombrix.labels";
    static constexpr const char *kStationeryAttr = "user.ombrix.stationery";

    // The raw attribute; `*error` gets errno (ENODATA when absent). Never follows a final link.
    static QByteArray readAttribute(const QByteArray &nativePath, const char *name, int *error = nullptr);
    // An empty value removes the attribute. Returns false with errno in *error.
    static bool writeAttribute(const QByteArray &nativePath, const char *name, const QByteArray &value, int *error = nullptr);

    // The tags of the shared tag list (label names included when they are there).
    static QStringList plainTags(const QByteArray &nativePath, int *error = nullptr);
    static QList<int> labels(const QByteArray &nativePath, int *error = nullptr);
    static QString comment(const QByteArray &nativePath, int *error = nullptr);
    static bool setComment(const QByteArray &nativePath, const QString &comment, int *error = nullptr);
    static int rating(const QByteArray &nativePath, int *error = nullptr);     // 0–10
    static bool setRating(const QByteArray &nativePath, int rating, int *error = nullptr);
    static bool setLabels(const QByteArray &nativePath, const QList<int> &labels, int *error = nullptr);
    static bool setPlainTags(const QByteArray &nativePath, const QStringList &tags, int *error = nullptr);
    static bool isStationery(const QByteArray &nativePath, int *error = nullptr);
    static bool setStationery(const QByteArray &nativePath, bool stationery, int *error = nullptr);
};

// The item flags kept in extended attributes, set by their flag number.
class ZKSetFileAttribute {
public:
    static constexpr quint32 kStationeryFlag = 0x0800;
    // Sets or clears the flag on the local file the URL names; false with errno in *error (EINVAL
    // for a flag that is not kept here or a URL that is not a local file).
    static bool setValue(bool value, quint32 flag, const QUrl &url, int *error = nullptr);
};

// The tag list as the rest of the system sees it: the plain tags with the item's labels in front,
// each label as its label tag (see labelTags()).
class QOTags {
public:
    // The seven label names, for labels 1–7.
    static QStringList labelNames();
    // Fourteen entries: entry n-1 is the tag of label n (its name), entry n+6 a second form of the
    // same label (the name, a newline and the number, as tags from elsewhere may carry it). Either
    // form in a tag list marks the label.
    static QStringList labelTags();
    // The label number a tag stands for, 0 for a plain tag.
    static int labelForTag(const QString &tag);

    static QStringList tagsWithUrl(const QUrl &url, int *error = nullptr);
    static QStringList tags(const QByteArray &nativePath, int *error = nullptr);
    // Writes every tag to the shared tag list (label tags by their name) and the labels the list
    // names to our label attribute; an empty list removes both attributes.
    static bool setTags(const QByteArray &nativePath, const QStringList &tags, int *error = nullptr);
    // The tags every one of the items carries, in the first item's order.
    static QStringList commonTagsWithUrls(const QList<QUrl> &urls, int *error = nullptr);
    // One tag list per item, for giving the items `commonTags` as their new common tags: each
    // item keeps its own other tags; the common tags no longer in the list leave it (a label that
    // leaves, in either of its forms) and those new to the list are added. An item whose tags
    // cannot be read sets *error and makes the answer empty: nothing is to be written then.
    static QList<QStringList> tagsForCommonTags(const QStringList &commonTags, const QList<QUrl> &urls, int *error = nullptr);
    // The label numbers named by a tag list, in the order they are first met, each once.
    static QList<int> labelsInTags(const QStringList &tags);
};
