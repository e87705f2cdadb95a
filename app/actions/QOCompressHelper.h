#pragma once
// Compressing items into an archive, then revealing the archive or mailing it.
//
// Each call makes one helper that keeps itself alive until its own action token finishes or
// fails (or its save dialog is cancelled), acts on the result and ends.
// - compressDescs: with "kCompressInSameDirectory" (default YES) the archive goes beside the
//   items; otherwise a save dialog proposes "<name>.<ext>" ("Archive.<ext>" for several items).
//   With "QORevealCompressedItems" (default YES) the finished archive is shown selected.
// - compressAndEmailDescs: the archive, in the format "ZKDefaultCompressionFormat", goes into a
//   private folder (mkdtemp, mode 0700) under $XDG_RUNTIME_DIR, else the cache folder, and is
//   handed to the default handler of "mailto:" ("x-scheme-handler/mailto") as an attachment. The
//   folders are removed when Ombrix quits (the mail program may read the archive until then), and
//   any left by an earlier run at the next start (removeLeftovers). Without a mail handler an alert
//   says so and the folder goes at once.
// Main thread.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

inline const QString kCompressInSameDirectory = QStringLiteral("kCompressInSameDirectory");
inline const QString kQORevealCompressedItems = QStringLiteral("QORevealCompressedItems");

class QOCompressHelper : public QObject {
    Q_OBJECT
public:
    // The compression's token (null for no items); a cancelled save dialog leaves it without a
    // notification.
    static ZKActionTokenPtr compressDescs(const ZKFileDescList &descs, int format, QWidget *window);
    static void compressAndEmailDescs(const ZKFileDescList &descs);
    // The extension of a format, empty outside 1–19.
    static QString fileTypeForCompressionFormat(int format);
    // "<display name without extension>.<ext>" for one item, "Archive.<ext>" for several.
    static QString proposedArchiveName(const ZKFileDescList &descs, int format);

    // The folder the private mail folders are made in, and their name prefix.
    static QString mailFolderBase();
    static QString mailFolderPrefix() { return QStringLiteral("ombrix-mail-"); }
    // Removes the mail folders an earlier run left behind; called once while starting.
    static void removeLeftovers();
    // Removes the mail folders of this run (at quit).
    static void removeMailFolders();
    // Hands the files to the default mail handler; false (after an alert) when there is none.
    static bool mailFiles(const QList<QUrl> &files);

    const ZKActionTokenPtr &actionToken() const { return m_token; }

private:
    QOCompressHelper(ZKActionTokenPtr token, bool shouldEmail);
    ~QOCompressHelper() override;
    void start(const QList<QUrl> &sources, const QUrl &destination, int format);
    void finished(const ZKActionTokenPtr &token, bool succeeded);

    ZKActionTokenPtr m_token;
    bool m_shouldEmail;
    QString m_mailFolder;
};
