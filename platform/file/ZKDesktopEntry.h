#pragma once
// ZKDesktopEntry: one freedesktop desktop entry (a ".desktop" file), read once and never changed.
//
// Reading follows the Desktop Entry Specification 1.5: groups and keys, localized keys
// ("Name[de_DE@euro]" falls back to "Name[de_DE]", "Name[de@euro]", "Name[de]", "Name"), the
// escapes "\s \n \t \r \\" in string values and "\;" in lists, ";" separated lists. An entry whose
// "[Desktop Entry]" group is missing, whose Type or Name is missing, or whose file is not text is
// rejected with one log line.
//
// Desktop-file IDs: the path below an "applications" folder with "/" turned into "-"
// ("kde/konsole.desktop" → "kde-konsole.desktop"). The folders are $XDG_DATA_HOME/applications,
// then each of $XDG_DATA_DIRS in order; an ID found in an earlier folder shadows the later ones.
//
// Exec. The command line is split into arguments with the desktop-entry quoting rules and never goes
// through a shell. The field codes expand to whole arguments: %f (one local file, one process per
// file), %F (local files), %u (one URL, one process per URL), %U (URLs), %i ("--icon" and the Icon),
// %c (the localized Name), %k (the entry's path), %% ("%"). The deprecated codes %d %D %n %N %v %m
// are dropped. An unknown code, two file codes, or %F/%U inside a larger word make Exec invalid.
// File arguments are raw bytes, so names that are not UTF-8 reach the child exactly.
//
// Entries are shared (ZKDesktopEntryPtr) and safe to read from any thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class ZKDesktopEntry;
using ZKDesktopEntryPtr = std::shared_ptr<const ZKDesktopEntry>;
using ZKDesktopEntryList = QList<ZKDesktopEntryPtr>;

class ZKDesktopEntry {
public:
    enum class Type { Unknown, Application, Link, Directory };
    // Which of the four file codes Exec holds.
    enum class FileCode { None, File, Files, Url, Urls };

    static constexpr const char *kMainGroup = "Desktop Entry";

    // ---- Reading ---------------------------------------------------------------------------------
    // The entry in the file at `path`, or null when it cannot be read or is not a valid entry
    // (logged once). `desktopId` may be empty for entries outside the application folders.
    static ZKDesktopEntryPtr read(const QString &path, const QString &desktopId = {});
    // The same from bytes already read (the path is kept for %k and for error messages).
    static ZKDesktopEntryPtr parse(const QByteArray &data, const QString &path, const QString &desktopId = {});
    // The entry with this desktop-file ID, searched through applicationDirectories() in order;
    // null when no folder has it. Reads the disk.
    static ZKDesktopEntryPtr entryWithId(const QString &desktopId);
    // $XDG_DATA_HOME/applications, then $XDG_DATA_DIRS/*/applications, in lookup order; relative
    // entries of the variables are ignored. Existing or not.
    static QStringList applicationDirectories();
    // The desktop-file ID of a file below one of the application folders, "" for others.
    static QString desktopIdForPath(const QString &path);
    // The components of $XDG_CURRENT_DESKTOP (":" separated), as given.
    static QStringList currentDesktops();

    // ---- Identity and kind ---------------------------------------------------------------------
    const QString &path() const { return m_path; }
    const QString &desktopId() const { return m_desktopId; }
    Type type() const { return m_type; }
    bool isApplication() const { return m_type == Type::Application; }
    bool isLink() const { return m_type == Type::Link; }

    // ---- Standard keys -------------------------------------------------------------------------
    QString name() const;                  // localized Name
    QString genericName() const;           // localized GenericName
    QString comment() const;               // localized Comment
    QString iconName() const;              // localized Icon: a theme name or an absolute path
    QStringList categories() const;
    QStringList mimeTypes() const;
    QStringList keywords() const;          // localized Keywords
    QStringList actions() const;
    QStringList implements() const;
    QStringList onlyShowIn() const;
    QStringList notShowIn() const;
    QString exec() const;                  // the raw Exec value (escapes undone)
    QString tryExec() const;
    QString workingDirectory() const;      // Path
    QString url() const;                   // URL of a Link entry
    QString startupWMClass() const;
    bool terminal() const;
    bool noDisplay() const;
    bool hidden() const;
    bool dbusActivatable() const;
    bool startupNotify() const;
    bool prefersNonDefaultGPU() const;
    bool singleMainWindow() const;
    QString version() const;

    // ---- Generic access ------------------------------------------------------------------------
    bool hasKey(const QString &key, const QString &group = QLatin1String(kMainGroup)) const;
    // A string value with escapes undone; "" when missing.
    QString value(const QString &key, const QString &group = QLatin1String(kMainGroup)) const;
    // The best localized value for the current locale (QLocale::system()).
    QString localizedValue(const QString &key, const QString &group = QLatin1String(kMainGroup)) const;
    QString localizedValue(const QString &key, const QString &locale, const QString &group) const;
    QStringList listValue(const QString &key, const QString &group = QLatin1String(kMainGroup)) const;
    QStringList localizedListValue(const QString &key, const QString &group = QLatin1String(kMainGroup)) const;
    bool boolValue(const QString &key, const QString &group = QLatin1String(kMainGroup)) const;
    QStringList groups() const;

    // ---- Visibility ----------------------------------------------------------------------------
    // OnlyShowIn/NotShowIn against currentDesktops().
    bool shownInCurrentDesktop() const;
    // TryExec names an executable (absolute, or found in $PATH); YES when there is no TryExec.
    bool tryExecFound() const;
    // An application that may handle files: Type=Application, not Hidden, a valid Exec whose
    // program is found (or DBusActivatable), TryExec found. NoDisplay entries are handlers too.
    // `programsFound` (optional) remembers which programs were found, for many entries at once.
    bool isUsableApplication(QHash<QString, bool> *programsFound = nullptr) const;
    // A handler that is also listed to the user (not NoDisplay, shown in this desktop).
    bool isListedApplication() const;

    // ---- Exec → argv -----------------------------------------------------------------------------
    // Exec split into its arguments (field codes not expanded); false when Exec is missing or
    // invalid (bad quoting, an unknown code, two file codes, %F or %U inside a word).
    bool execArguments(QStringList *arguments = nullptr, QString *error = nullptr) const;
    bool hasValidExec() const { return execArguments(); }
    FileCode fileCode() const;
    // The argument vectors that open `targets` (absolute native paths or URIs, as raw bytes): one
    // per target for %f and %u, one for all of them otherwise. A target that a %f/%F entry cannot
    // take (a non-file URI) is left out. Empty when Exec is invalid. With no targets, one vector
    // that starts the application alone.
    QList<QList<QByteArray>> commandLines(const QList<QByteArray> &targets) const;

    // Internal: use read() or parse().
    struct Private;
    explicit ZKDesktopEntry(std::unique_ptr<Private> d);
    ~ZKDesktopEntry();
    ZKDesktopEntry(const ZKDesktopEntry &) = delete;
    ZKDesktopEntry &operator=(const ZKDesktopEntry &) = delete;

private:
    std::unique_ptr<Private> d;
    QString m_path;
    QString m_desktopId;
    Type m_type = Type::Unknown;
};
