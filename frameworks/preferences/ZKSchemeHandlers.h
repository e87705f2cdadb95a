#pragma once
// Ombrix as the desktop's handler of an address scheme ("ftp", "afp") or of folders ("file",
// inode/directory), through xdg-mime, for the Keyboard sub-pane's switches and the folder handler
// (ZKDefaultFileViewer).
//
// Taking a type over: the handler xdg-mime names now (when it is not Ombrix) is remembered,
// Ombrix's desktop file, starting this program, is written into $XDG_DATA_HOME/applications when
// missing or different, `xdg-mime default org.ombrix.Ombrix.desktop TYPE` follows, and then
// `xdg-mime query default TYPE` must name Ombrix, else that is a failure. Giving it back:
// `xdg-mime default` with the remembered handler; with none, Ombrix's entry is removed from the
// [Default Applications] group of $XDG_CONFIG_HOME/mimeapps.list and the rest of the file is
// kept. A mimeapps.list that cannot be read as a desktop-entry file is left as it is, and that is
// a failure. The tool functions block: they run on a worker thread.
//
// The switches: "file" is the defaults key "ombrixIsDefaultFileViewer" (the application's folder
// handler follows it); "ftp" and "afp" run here off the main thread, their replaced handlers kept
// under "ZKPreviousSchemeHandlers" {type: desktop file}; finished() follows on the main thread.

#include <QObject>
#include <QString>
#include <functional>

inline const QString kZKOmbrixIsDefaultFileViewer = QStringLiteral("ombrixIsDefaultFileViewer");
inline const QString kZKPreviousSchemeHandlers = QStringLiteral("ZKPreviousSchemeHandlers");

class ZKSchemeHandlers : public QObject {
    Q_OBJECT
public:
    static inline const QString kDesktopFile = QStringLiteral("org.ombrix.Ombrix.desktop");

    static ZKSchemeHandlers &sharedInstance();

    // "file": inode/directory; any other scheme: x-scheme-handler/SCHEME.
    static QString mimeTypeForScheme(const QString &scheme);
    static bool isDesktopFileId(const QString &id);

    // Blocking, for worker threads. Each answers the message of a failure, empty on success.
    static QString handler(const QString &mimeType, bool *ok);
    static QString takeOver(const QString &mimeType, const QString &applicationsFolder, QString *previous);
    static QString giveBack(const QString &mimeType, const QString &previous, const QString &mimeappsPath);
    // Removes `desktopFile` from the type's line of [Default Applications] in the file; false with
    // `error` set when the file cannot be read or parsed (it is then left as it is).
    static bool removeDefaultHandler(const QString &mimeappsPath, const QString &mimeType, const QString &desktopFile, QString *error);

    // Whether Ombrix handles the scheme now; answered on the main thread.
    void query(const QString &scheme, QObject *context, std::function<void(bool ombrix)> answer);
    // Makes Ombrix the scheme's handler, or gives the scheme back.
    void setOmbrixHandles(const QString &scheme, bool on);

Q_SIGNALS:
    // `message` says what went wrong, empty when all went well.
    void finished(const QString &scheme, bool on, const QString &message);

private:
    ZKSchemeHandlers() = default;
};
