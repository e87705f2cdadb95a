#pragma once
// A search by attributes, as the find window's form gives it, or a search by name only.
//
// The form's values are numbers (tags of its pop-ups); they mean:
//   nameMatchSpecifier  0 contains, 1 begins with, 2 ends with, 3 is, 4 wildcard (fnmatch),
//                       5 regular expression (PCRE2), 666 name only (findByNameParam)
//   kind                0 any, 1 folder, 2 file (no folder), 3 application (desktop entry),
//                       4 image, 5 music, 6 movie, 7 text, 8 PDF document, 9 archive, 10 symbolic link
//   type, creator       four-character codes; no Linux file has one, so a non-zero one finds nothing
//   sizeSpecifier       0 any size, 1 less than, 2 more than (size × the unit)
//   sizeUnit            0 bytes, 1 KB, 2 MB, 3 GB (powers of 1024)
//   label               -1 all, 0 no label, 1–7 the label (its tag)
//   owner, group        -100 all, else the uid or gid
//   access              -1 all, else the permission bits (0–0777) exactly
//   created, modified   0 any date, 1 today, 2 since yesterday, 3 within a week, 4 within a
//                       month (30 days), 5 within a year (365 days), 6 more than a year ago
//   visibility          0 visible and invisible, 1 visible only, 2 invisible only
//   searchInsidePackages  no folder is a package here: changes nothing
//   searchInsideSystemFolder  NO leaves out kSystemFolders
//   negateParameters    finds what the criteria do not (the locations still hold)
// Names, the extension and tags are compared with case and accents ignored (ZKSearchQuery).
// An empty name or extension and an "All" / 0 value leave their criterion out.

#include "ZKFileDesc.h"
#include "ZKSearchQuery.h"

#include <QDateTime>
#include <memory>

class ZKFindFileParam;
using ZKFindFileParamPtr = std::shared_ptr<const ZKFindFileParam>;

class ZKFindFileParam {
public:
    enum NameMatch { NameContains = 0, NameBeginsWith = 1, NameEndsWith = 2, NameIs = 3, NameWildcard = 4,
                     NameRegex = 5, NameOnly = 666 };
    static constexpr int kAllLabels = -1, kAllOwners = -100, kAllGroups = -100, kAllAccess = -1;

    // Null for an empty name or no location. Name only: items whose name holds the text, hidden
    // ones and those in system folders included.
    static ZKFindFileParamPtr findByNameParam(const QString &name, const ZKFileDescList &searchLocations);
    // Never null (a search with no location finds nothing).
    static ZKFindFileParamPtr findParam(const QString &name, int nameMatchSpecifier, const QString &extension, int kind,
                                        quint32 type, quint32 creator, int sizeSpecifier, double size, int sizeUnit,
                                        int label, int owner, int group, int access, int created, int modified,
                                        int visibility, bool searchInsidePackages, bool searchInsideSystemFolder,
                                        bool negateParameters, const ZKFileDescList &searchLocations);

    const QString &name() const { return m_name; }
    int nameMatchSpecifier() const { return m_nameMatch; }
    bool isNameOnly() const { return m_nameMatch == NameOnly; }
    const QString &extension() const { return m_extension; }
    int kind() const { return m_kind; }
    quint32 type() const { return m_type; }
    quint32 creator() const { return m_creator; }
    int sizeSpecifier() const { return m_sizeSpecifier; }
    double size() const { return m_size; }
    int sizeUnit() const { return m_sizeUnit; }
    int label() const { return m_label; }
    int owner() const { return m_owner; }
    int group() const { return m_group; }
    int access() const { return m_access; }
    int created() const { return m_created; }
    int modified() const { return m_modified; }
    int visibility() const { return m_visibility; }
    bool searchInsidePackages() const { return m_insidePackages; }
    bool searchInsideSystemFolder() const { return m_insideSystemFolder; }
    bool negateParameters() const { return m_negate; }
    const ZKFileDescList &searchLocations() const { return m_locations; }

    // What the walk looks for, with the dates counted back from `now`. Null with `*error` set when
    // the name's regular expression does not compile.
    ZKSearchQueryPtr query(const QDateTime &now, QString *error = nullptr) const;
    // Folders left out of the walk (without searchInsideSystemFolder).
    QList<QByteArray> skippedFolders() const;
    static const QList<QByteArray> &systemFolders();

    bool isEqualTo(const ZKFindFileParam &other) const;

private:
    QString m_name;
    int m_nameMatch = NameOnly;
    QString m_extension;
    int m_kind = 0;
    quint32 m_type = 0, m_creator = 0;
    int m_sizeSpecifier = 0;
    double m_size = 0;
    int m_sizeUnit = 0;
    int m_label = kAllLabels, m_owner = kAllOwners, m_group = kAllGroups, m_access = kAllAccess;
    int m_created = 0, m_modified = 0, m_visibility = 0;
    bool m_insidePackages = false, m_insideSystemFolder = true, m_negate = false;
    ZKFileDescList m_locations;
};
