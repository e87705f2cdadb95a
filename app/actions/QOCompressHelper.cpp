/*
 * Runs a compression under an action token and deals with the archive afterwards. The two static
 * entry points create a helper holding the token and call start(), which hands the work to
 * QOCompressManager; the outcome comes back as a notification that finished() matches against the
 * token before it reveals, mails or cleans up. Mail archives live in private folders recorded in
 * one process-wide list. That list tells this run's folders from leftovers and drives the removal
 * at quit.
 */
#include "QOCompressHelper.h"

#include "QOCompress.h"
#include "QOCompressManager.h"
#include "ZKFileDescArray.h"
#include "ZKLaunchServices.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPathUtilities.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

#include <stdlib.h>

namespace {
// The folders made by this run and not yet removed; makeMailFolder() adds to it and removeFolder()
// takes away.
QStringList &mailFolders()
{
    static QStringList folders;
    return folders;
}

// A fresh private folder for one mail's archive; empty when none could be made.
QString makeMailFolder()
{
    const QString base = QOCompressHelper::mailFolderBase();
    QDir().mkpath(base);
    // mkdtemp() replaces the six X in place, so the template has to be a writable byte array in
    // the file system's encoding. The name actually made is read back from it.
    QByteArray templ = QFile::encodeName(base + QLatin1Char('/') + QOCompressHelper::mailFolderPrefix() + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(templ.data()))   // mode 0700
        return {};
    const QString folder = QFile::decodeName(templ);
    // Tested before the folder is added, so the first folder connects the cleanup at quit. If the
    // list empties and fills again, another connection is made; the extra call then finds nothing
    // left to remove.
    if (mailFolders().isEmpty() && QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { QOCompressHelper::removeMailFolders(); });
    mailFolders() << folder;
    return folder;
}

// The folder must not be empty: QDir takes an empty path as the current directory, which would
// then be removed with all its contents.
void removeFolder(const QString &folder)
{
    mailFolders().removeAll(folder);
    QDir(folder).removeRecursively();
}
} // namespace

QString QOCompressHelper::fileTypeForCompressionFormat(int format)
{
    return QOCompress::extensionForFormat(format);
}

QString QOCompressHelper::proposedArchiveName(const ZKFileDescList &descs, int format)
{
    QString base = QStringLiteral("Archive");
    // Several items, or a null first one, keep the base "Archive"; with the extension "zip" that
    // proposes "Archive.zip". A format without an extension proposes the bare base.
    if (descs.size() == 1 && descs.first())
        base = ZKPathUtilities::strictStringByDeletingPathExtension(QString::fromUtf8(ZKPathUtilities::lastComponent(descs.first()->nativePath())));
    const QString ext = fileTypeForCompressionFormat(format);
    return ext.isEmpty() ? base : base + QLatin1Char('.') + ext;
}

QString QOCompressHelper::mailFolderBase()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The variable alone is not enough: a runtime directory that does not exist falls back to the
    // cache location.
    if (!runtime.isEmpty() && QDir(QFile::decodeName(runtime)).exists())
        return QFile::decodeName(runtime) + QStringLiteral("/ombrix");
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/ombrix");
}

void QOCompressHelper::removeLeftovers()
{
    const QDir base(mailFolderBase());
    for (const QString &name : base.entryList({mailFolderPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString folder = base.filePath(name);
        // Folders in this run's list may hold an archive that is still being written or read, so
        // only unlisted ones go.
        if (!mailFolders().contains(folder))
            QDir(folder).removeRecursively();
    }
}

void QOCompressHelper::removeMailFolders()
{
    // Iterates over a copy, because removeFolder() takes each entry out of the list while the loop
    // runs.
    for (const QString &folder : QStringList(mailFolders()))
        removeFolder(folder);
}

bool QOCompressHelper::mailFiles(const QList<QUrl> &files)
{
    const ZKDesktopEntryPtr mailer = ZKLaunchServices::defaultApplicationForMimeType(QStringLiteral("x-scheme-handler/mailto"));
    QString error;
    if (mailer) {
        // As xdg-email builds it: one "attach" parameter per file.
        QStringList params;
        for (const QUrl &f : files)
            params << QStringLiteral("attach=") + QString::fromLatin1(QUrl::toPercentEncoding(f.toString(QUrl::FullyEncoded), "/:"));
        const QUrl mailto(QStringLiteral("mailto:?") + params.join(QLatin1Char('&')), QUrl::StrictMode);
        if (ZKLaunchServices::launchEntryWithURLs(mailer, {mailto}, &error))
            return true;
    }
    ZKSimpleAlert::Alert alert;
    alert.message = ZKLocalizedString(QStringLiteral("The archive cannot be mailed."));
    // An empty error means that no mailer was found, or that the launch failed without giving a
    // reason; otherwise the launch error is shown.
    alert.subMessage = error.isEmpty()
        ? ZKLocalizedString(QStringLiteral("No mail program is set up to write messages (the default application for \"mailto:\" links)."))
        : error;
    ZKSimpleAlert::runAlert(alert);
    return false;
}

QOCompressHelper::QOCompressHelper(ZKActionTokenPtr token, bool shouldEmail) : m_token(std::move(token)), m_shouldEmail(shouldEmail)
{
    // Both observers also hear of other operations' tokens; finished() ignores those.
    ZKNotificationCenter &nc = ZKNotificationCenter::defaultCenter();
    nc.addObserver(this, kActionTokenNotificationName, nullptr, [this](const ZKNotification &n) {
        finished(ZKActionTokenFromUserInfo(n.userInfo), true);
    });
    nc.addObserver(this, kActionTokenFailedNotificationName, nullptr, [this](const ZKNotification &n) {
        finished(ZKActionTokenFromUserInfo(n.userInfo), false);
    });
}

QOCompressHelper::~QOCompressHelper()
{
    ZKNotificationCenter::defaultCenter().removeObservers(this);
}

void QOCompressHelper::start(const QList<QUrl> &sources, const QUrl &destination, int format)
{
    QOCompressManager::sharedManager().compressWithActionToken(m_token, sources, destination, format, false);
}

void QOCompressHelper::finished(const ZKActionTokenPtr &token, bool succeeded)
{
    // Compares the pointers: only the very token object this helper was made with counts.
    if (!token || token != m_token)
        return;
    // Done first, so that no further notification can enter here while the helper waits for its
    // deferred deletion.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    const QList<QVariantMap> results = token->resultDictionaries().value_or(QList<QVariantMap>{});
    QList<QUrl> archives;
    for (const QVariantMap &r : results)
        for (const QVariant &u : r.value(QStringLiteral("key_resultURLs")).toList())
            archives << u.toUrl();
    if (succeeded && m_shouldEmail) {
        // When the mailer has started, the folder stays for it to read from and is left to the
        // removal at quit. Without an archive or a mailer nothing will read it, so it goes now.
        if (archives.isEmpty() || !mailFiles(archives))
            removeFolder(m_mailFolder);
    } else if (succeeded && ZKUserDefaults::standardUserDefaults().boolForKey(kQORevealCompressedItems)) {
        for (const QUrl &u : archives)
            if (ZKFileDescPtr d = ZKFileDesc::descWithURL(u))
                ZKRevealer::revealParentAndSelectItem(d, ZKRevealParameters::params(true), nullptr,
                                                      ZKRevealer::behaviorFromUserDefaults());
    } else if (!succeeded && m_shouldEmail) {
        removeFolder(m_mailFolder);
    }
    // Deferred, because this runs inside a callback that captured the helper.
    deleteLater();
}

ZKActionTokenPtr QOCompressHelper::compressDescs(const ZKFileDescList &descs, int format, QWidget *window)
{
    if (descs.isEmpty())
        return nullptr;
    const QList<QUrl> sources = descsToURLs(descs);
    const ZKActionTokenPtr token = ZKActionToken::compress();
    // The empty destination URL stands for "beside the items"; no dialog is shown.
    if (ZKUserDefaults::standardUserDefaults().boolForKey(kCompressInSameDirectory)) {
        (new QOCompressHelper(token, false))->start(sources, QUrl(), format);
        return token;
    }
    const QString name = proposedArchiveName(descs, format);
    const QString ext = fileTypeForCompressionFormat(format);
    QString folder = QFile::decodeName(ZKPathUtilities::deletingLastComponent(descs.first()->nativePath()));
    auto *dialog = new QFileDialog(window, ZKLocalizedString(QStringLiteral("Compress")), folder + QLatin1Char('/') + name);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!ext.isEmpty()) {
        dialog->setNameFilter(QStringLiteral("*.") + ext);
        dialog->setDefaultSuffix(ext);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (window)
        dialog->setWindowModality(Qt::WindowModal);
    // The helper is made only on acceptance, so a cancelled dialog leaves nothing to clean up. The
    // sources were turned into URLs beforehand and are captured by value, as the caller has long
    // returned by then.
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, sources, format, token] {
        const QStringList chosen = dialog->selectedFiles();
        if (chosen.isEmpty())
            return;
        (new QOCompressHelper(token, false))->start(sources, QUrl::fromLocalFile(chosen.first()), format);
    });
    dialog->open();
    return token;
}

void QOCompressHelper::compressAndEmailDescs(const ZKFileDescList &descs)
{
    if (descs.isEmpty())
        return;
    qint64 format = ZKUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("ZKDefaultCompressionFormat"));
    // A stored format that is not valid, or was never set to a valid one, is replaced by format 1.
    if (!QOCompress::isValidFormat(int(format)))
        format = 1;
    const QString folder = makeMailFolder();
    if (folder.isEmpty()) {
        ZKLog("QOCompressHelper", "compressAndEmailDescs:", QStringLiteral("no private folder in %1").arg(mailFolderBase()));
        QApplication::beep();
        return;
    }
    auto *helper = new QOCompressHelper(ZKActionToken::compressAndEmail(), true);
    // Has to be set before start(): a failure reported from there makes finished() remove this
    // folder, and an empty path must never reach removeFolder().
    helper->m_mailFolder = folder;
    helper->start(descsToURLs(descs), QUrl::fromLocalFile(folder + QLatin1Char('/') + proposedArchiveName(descs, int(format))),
                  int(format));
}
