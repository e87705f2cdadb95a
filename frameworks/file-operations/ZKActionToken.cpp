/*
 * Builds the shared token for one user action and judges its outcome from the result dictionaries
 * appended to it. The factories go through token() and choose the type, the undo name and the
 * sound number; the constructor draws a group ID for each token. Runs append their results later,
 * and completedSuccessfully() weighs them all together.
 */
#include "ZKActionToken.h"

#include "QOFoundation.h"
#include "ZKLocalizedString.h"

namespace {
const QString kMenuBar = QStringLiteral("menuBar");
QString menu(const char *s) { return ZKLocalizedString(QString::fromLatin1(s), kMenuBar); }
QString plain(const char *s) { return ZKLocalizedString(QString::fromLatin1(s)); }

bool isTrue(const QVariant &v) { return v.isValid() && v.toBool(); }
} // namespace

ZKActionToken::ZKActionToken(qint32 type, QString undoName, qint32 sound)
    : m_type(type), m_groupID(QOUniqueNumber()), m_undoName(std::move(undoName)), m_sound(sound)
{
}

ZKActionTokenPtr ZKActionToken::token(qint32 type, const QString &undoName, qint32 sound)
{
    // The constructor is private, so std::make_shared could not call it.
    return ZKActionTokenPtr(new ZKActionToken(type, undoName, sound));
}

ZKActionTokenPtr ZKActionToken::moveToTrash() { return token(MoveToTrash, menu("Move to Trash"), 3); }
ZKActionTokenPtr ZKActionToken::emptyTrash() { return token(EmptyTrash, QString(), 4); }
ZKActionTokenPtr ZKActionToken::duplicate() { return token(Duplicate, menu("Duplicate"), 1); }
// A cut paste takes sound 2, as move() does, and a copied one sound 1, as kopy() does; the group
// notifier plays the same sound for both.
ZKActionTokenPtr ZKActionToken::paste(bool cut) { return token(Paste, menu("Paste"), cut ? 2 : 1); }
ZKActionTokenPtr ZKActionToken::kopy() { return token(Kopy, plain("Copy"), 1); }
ZKActionTokenPtr ZKActionToken::move() { return token(Move, plain("Move"), 2); }
ZKActionTokenPtr ZKActionToken::delete_() { return token(Delete, QString(), 5); }
ZKActionTokenPtr ZKActionToken::createNewFile() { return token(CreateNewFile, plain("New File"), 0); }
ZKActionTokenPtr ZKActionToken::createNewFolder() { return token(CreateNewFolder, plain("New Folder"), 0); }
ZKActionTokenPtr ZKActionToken::rename() { return token(Rename, plain("Rename"), 0); }
// Shares the Rename type with rename(), so only the undo name tells the two apart.
ZKActionTokenPtr ZKActionToken::changeExtension() { return token(Rename, menu("Change Extension"), 0); }
ZKActionTokenPtr ZKActionToken::makeAlias() { return token(MakeAlias, menu("Make Alias"), 0); }
ZKActionTokenPtr ZKActionToken::makeSymbolicLink() { return token(MakeSymbolicLink, menu("Make Symbolic Link"), 0); }
ZKActionTokenPtr ZKActionToken::closeTab() { return token(CloseTab, menu("Close Tab"), 0); }
ZKActionTokenPtr ZKActionToken::compress() { return token(Compress, menu("Compress"), 1); }
// Same type as compress(), but with no undo name and with sound 0, so its success is silent.
ZKActionTokenPtr ZKActionToken::compressAndEmail() { return token(Compress, QString(), 0); }
ZKActionTokenPtr ZKActionToken::expand() { return token(Expand, menu("Expand"), 1); }

ZKActionTokenPtr ZKActionToken::createNewFolderWithSelection(qint64 itemCount)
{
    // Without a usable count the undo name stays empty. Negative counts end here as well, so the
    // unsigned cast below cannot wrap.
    if (itemCount <= 0)
        return token(CreateNewFolderWithSelection, QString(), 0);
    // Before translation, 1 gives "New Folder with Selection (1 Item)" and 3 gives "New Folder
    // with Selection (3 Items)".
    const QString phrase = ZKStringWithFormat(itemCount == 1 ? menu("(%lu Item)") : menu("(%lu Items)"), quint64(itemCount));
    return token(CreateNewFolderWithSelection,
                 ZKStringWithFormat(QStringLiteral("%@ %@"), menu("New Folder with Selection"), phrase), 2);
}

void ZKActionToken::appendResultDictionary(const std::optional<QVariantMap> &dictionary)
{
    // Swallows exactly one append and leaves the list as it was, even absent; the next append is
    // recorded again.
    if (m_ignoreNext) {
        m_ignoreNext = false;
        return;
    }
    if (!m_results)
        m_results.emplace();
    if (dictionary)
        m_results->append(*dictionary);
}

bool ZKActionToken::completedSuccessfully() const
{
    // No report at all, or only appends of nothing, counts as a failure.
    if (!m_results || m_results->isEmpty())
        return false;
    static const QString kError = QStringLiteral("key_error");
    static const QString kErrorArray = QStringLiteral("key_errorArray");
    static const QString kAuthFailed = QStringLiteral("key_authorizationFailed");
    static const QString kStopped = QStringLiteral("key_stoppedByUser");
    static const QString kPerformed = QStringLiteral("key_performedWork");
    bool flag = false;
    // One bad dictionary fails the whole token at once, while success is known only after the last
    // one has been looked at.
    for (const QVariantMap &d : *m_results) {
        // The key's presence is enough, whatever its value.
        if (d.contains(kError))
            return false;
        // A refused authorisation and a partly failed multi-item run are failures too, though
        // they carry no "key_error".
        if (isTrue(d.value(kAuthFailed)) || !d.value(kErrorArray).toList().isEmpty())
            return false;
        // The stopped and performed values are weighed only when both keys are there; a dictionary
        // lacking either one counts as work done.
        if (!d.contains(kStopped) || !d.contains(kPerformed)) {
            flag = true;
            continue;
        }
        if (isTrue(d.value(kStopped)))
            return false;
        // Stopped false with performed false is neutral: it fails nothing, but a token holding
        // only such results still ends as unsuccessful.
        if (isTrue(d.value(kPerformed)))
            flag = true;
    }
    return flag;
}

QString ZKActionToken::description() const
{
    QStringList results;
    if (m_results)
        for (const QVariantMap &d : *m_results) {
            QStringList pairs;
            // Values that have no string form, such as a QVariantList or QVariantMap, show up as
            // empty text after the equals sign.
            for (auto it = d.begin(); it != d.end(); ++it)
                pairs << it.key() + QStringLiteral(" = ") + it.value().toString();
            results << QLatin1Char('{') + pairs.join(QStringLiteral("; ")) + QLatin1Char('}');
        }
    return QStringLiteral("ZKActionToken \"%1\" (%2)").arg(m_undoName, results.join(QStringLiteral(", ")));
}

ZKActionTokenPtr ZKActionTokenFromUserInfo(const QVariantMap &userInfo)
{
    // A missing key or a value of another type yields a default-constructed pointer, which is
    // null.
    return userInfo.value(kActionTokenKey).value<ZKActionTokenPtr>();
}
