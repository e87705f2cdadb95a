#pragma once
// The criteria of the select-items sheet: the texts and switches of its five pages (name,
// extension, codes and labels, kind, date), the page last used, and the count line. A new model
// starts from the one saved last (a keyed archive under "ZKSelectionPanelModel" in the user
// defaults) and saves itself when it goes away, so the sheet reopens with its last criteria.
// A saved value that cannot be read gives a fresh model; it is replaced at the next save.
//
// The tests themselves (matchesName and the others) are plain functions of an item, so that the
// sheet runs them over the visible items and the tests run them over real files. Main thread,
// except the kind test, which runs on any thread.

#include "ZKFileAttrsPass.h"
#include "ZKFileDesc.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QStringList>

inline const QString kZKSelectionPanelModelKey = QStringLiteral("ZKSelectionPanelModel");

class ZKSelectionPanelModel : public QObject {
    Q_OBJECT
public:
    enum Page { kNamePage = 0, kExtensionPage = 1, kTypePage = 2, kKindPage = 3, kDatePage = 4 };
    enum Kind : quint32 {
        kKindFiles = 1 << 0, kKindFolders = 1 << 1, kKindRTFs = 1 << 2, kKindPDFs = 1 << 3, kKindAudio = 1 << 4,
        kKindMovies = 1 << 5, kKindApplications = 1 << 6, kKindImages = 1 << 7, kKindPackages = 1 << 8,
        kKindSymbolicLinks = 1 << 9, kKindAliases = 1 << 10, kKindText = 1 << 11,
    };

    // The saved model, or a fresh one (name tests ignoring case, everything else off).
    explicit ZKSelectionPanelModel(QObject *parent = nullptr);
    ~ZKSelectionPanelModel() override;

    // Saving when the model goes away (on for every model made by the constructor).
    void setSavesToPreferences(bool save) { m_saveToPreferences = save; }
    void saveToPreferences() const;
    // Reads the saved criteria into this model; false (and nothing changed) when there are none
    // or they cannot be read.
    bool restoreFromPreferences();
    QByteArray archiveData() const;
    bool readArchiveData(const QByteArray &data);

    bool extendSelection = false;
    QString nameContains, nameEndsWith, nameStartsWith;
    bool nameIgnoreCase = true;
    int selectedTabIndex = 0;
    QString extensionText;
    bool extensionIgnoreCase = false;
    QString typeTypeText, typeCreatorText;
    QList<int> selectedLabels;      // not saved
    quint32 kinds = 0;              // Kind bits
    bool modificationDateEnabled = false, creationDateEnabled = false;
    int modifiedMenuIndex = 0, createdMenuIndex = 0;
    QString numberOfSelectedItems;  // the count line, not saved

    // The titles of the date choices, and the threshold of one: the start of today, yesterday,
    // this week, last week, this month, last month (weeks begin as the locale says); invalid for
    // any other index.
    static QStringList dateMenu();
    static QDateTime dateForMenuIndex(int index, const QDateTime &now = QDateTime::currentDateTime(),
                                      const QLocale &locale = QLocale());

    // The tests of one item.
    bool matchesName(const ZKFileDescPtr &desc) const;
    bool hasNameCriteria() const { return !nameContains.isEmpty() || !nameStartsWith.isEmpty() || !nameEndsWith.isEmpty(); }
    // The extension without one leading period ("" when none).
    QString extensionCriterion() const;
    bool matchesExtension(const ZKFileDescPtr &desc) const;
    bool matchesLabels(const ZKFileDescPtr &desc) const;
    bool hasDateCriteria() const { return modificationDateEnabled || creationDateEnabled; }
    bool matchesDates(const ZKFileDescPtr &desc, const QDateTime &modifiedSince, const QDateTime &createdSince) const;
    // The first of the chosen kinds the item is (any thread): its type from its name first, its
    // content only when the name says nothing.
    static bool matchesKinds(const ZKFileDescPtr &desc, quint32 kinds);

    // The test of the name, extension or date page made ready for a run over many items: it
    // answers as matchesName, matchesExtension or matchesDates do, with the criteria prepared
    // once. Plain ASCII names are compared on their bytes (others go through the tests above), and
    // dates come from the attributes the listing read. Any thread, while the model stays unchanged.
    class Matcher {
    public:
        Matcher(const ZKSelectionPanelModel &model, int page, const QDateTime &modifiedSince = {}, const QDateTime &createdSince = {});
        // Whether the page has criteria to test; without them nothing matches.
        bool isActive() const { return m_page >= 0; }
        bool operator()(const ZKFileDescPtr &desc) const;
        // The same inside a pass over many items, which reads the attributes without counting.
        bool operator()(const ZKFileDescPtr &desc, const ZKFileAttrsPass &pass) const;
        // Starts fetching what the test will read of `desc` (its name, or its attributes).
        void prefetch(const ZKFileDesc &desc, const ZKFileAttrsPass &pass) const;

    private:
        bool matchesName(const ZKFileDescPtr &desc) const;
        bool matchesExtension(const ZKFileDescPtr &desc) const;
        bool matchesDates(const ZKFileDesc &desc, const ZKFileAttrsPass &pass) const;

        const ZKSelectionPanelModel &m_model;
        int m_page = -1;
        QDateTime m_modifiedSince, m_createdSince;
        // ASCII criteria, lowered when letter case is ignored; `m_asciiCriteria` false sends
        // every item through the model's own test.
        bool m_asciiCriteria = false;
        bool m_ignoreCase = false;
        QByteArray m_contains, m_startsWith, m_endsWith, m_extension;
        qint64 m_modifiedSinceMs = 0, m_createdSinceMs = 0;
        bool m_modified = false, m_created = false;
    };

Q_SIGNALS:
    void changed();

private:
    void reset();
    bool m_saveToPreferences = true;
};
