#pragma once
// Ombrix as the desktop's file viewer: the user default "ombrixIsDefaultFileViewer" makes Ombrix
// the handler of folders (inode/directory) and gives the role back when it turns NO.
//
// YES: the handler xdg-mime names now (when it is not Ombrix) is remembered under
// "ZKPreviousFileViewer"; Ombrix's desktop file, starting this program, is written into
// $XDG_DATA_HOME/applications when missing or different; `xdg-mime default org.ombrix.Ombrix.desktop
// inode/directory`; then `xdg-mime query default inode/directory` must name Ombrix, else that is
// reported as a failure.
// NO: `xdg-mime default` with the remembered handler; with none remembered, Ombrix's entry is
// removed from the [Default Applications] group of $XDG_CONFIG_HOME/mimeapps.list and the rest of
// the file is kept. A mimeapps.list that cannot be read as a desktop-entry file is left as it is,
// and an alert says so.
// The tools (ZKSchemeHandlers) run off the main thread; finished() follows on the main thread.

#include <QObject>
#include <QString>

inline const QString kOmbrixIsDefaultFileViewer = QStringLiteral("ombrixIsDefaultFileViewer");
inline const QString kZKPreviousFileViewer = QStringLiteral("ZKPreviousFileViewer");

class ZKDefaultFileViewer : public QObject {
    Q_OBJECT
public:
    // Follows the default from now on.
    explicit ZKDefaultFileViewer(QObject *parent = nullptr);

    // Makes Ombrix the folder handler (on) or gives the role back (off).
    void apply(bool on);

    // Removes `desktopFile` from the inode/directory line of [Default Applications] in the file.
    // False with `error` set when the file cannot be read or parsed (it is then left as it is).
    static bool removeDefaultHandler(const QString &mimeappsPath, const QString &desktopFile, QString *error);

Q_SIGNALS:
    // `message` says what went wrong, empty when all went well.
    void finished(bool on, const QString &message);
};
