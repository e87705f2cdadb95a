/*
 * Finds a path that nothing occupies yet by putting a word, a number or both between a name's base
 * and its extension. The overloads end in the one taking `alsoTaken`, which normalizes the path,
 * splits the name, then tests candidates in rising order. Nothing is created or reserved, and no
 * state is kept between calls.
 */
#include "ZKFileNamingManager.h"

#include "ZKPathUtilities.h"

#include <QRegularExpression>
#include <sys/stat.h>

ZKFileNamingManager &ZKFileNamingManager::sharedInstance()
{
    static ZKFileNamingManager m;
    return m;
}

namespace {
// Cuts UTF-8 text to at most `max` bytes without splitting a character.
QByteArray cutUtf8(const QByteArray &s, qsizetype max)
{
    if (s.size() <= max)
        return s;
    // Steps back while the first byte left out is a continuation byte. "aé" is 61 C3 A9: with
    // `max` 2, s[2] is A9, so n drops to 1 and "a" remains.
    qsizetype n = max;
    while (n > 0 && (uchar(s[n]) & 0xC0) == 0x80)
        --n;
    return s.left(n);
}
} // namespace

QByteArray ZKFileNamingManager::uniqueName(const QByteArray &nativePath, const QString &word) const
{
    return uniqueName(nativePath, word, {});
}

QByteArray ZKFileNamingManager::uniqueName(const QByteArray &nativePath, const QString &word,
                                           const std::function<bool(const QByteArray &)> &alsoTaken) const
{
    const auto taken = [&](const QByteArray &p) { return ZKPathUtilities::pathOK(p) || (alsoTaken && alsoTaken(p)); };
    const QByteArray path = ZKPathUtilities::normalize(nativePath);
    if (path.isEmpty() || path == "/")
        return {};
    if (!taken(path))
        return path;
    const QByteArray dir = ZKPathUtilities::deletingLastComponent(path);
    const QByteArray name = ZKPathUtilities::lastComponent(path);
    struct stat st;
    // lstat does not follow, so a link to a folder is split like a file name. A path taken only
    // through `alsoTaken` is too.
    const bool isDir = ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);

    // Split off the extension as bytes (a leading dot begins a name, not an extension).
    QByteArray base = name, ext;
    if (!isDir) {
        const qsizetype dot = name.lastIndexOf('.');
        if (dot > 0 && dot < name.size() - 1) {
            base = name.left(dot);
            ext = name.mid(dot);
        }
    }
    const QByteArray w = word.trimmed().toUtf8();
    int first = 2;
    if (w.isEmpty()) {
        // "name 2" asks for "name 3", not "name 2 2".
        static const QRegularExpression numbered(QStringLiteral("^(.*\\S) (\\d{1,6})$"));
        const auto m = numbered.match(QString::fromUtf8(base));
        // Bytes that are not UTF-8 would come back altered from the QString, so such a base stays
        // whole. Six digits at most keep toInt and the added tries within int.
        if (m.hasMatch() && ZKPathUtilities::isUtf8(base)) {
            base = m.captured(1).toUtf8();
            first = m.captured(2).toInt() + 1;
        }
    } else if (base.endsWith(" " + w)) {
        base.chop(w.size() + 1);
    }
    // With a word, i = 1 gives "name copy" and i = 2 gives "name copy 2". Without one, "name 500"
    // tries 501 to 10500.
    for (int i = w.isEmpty() ? first : 1; i < first + kMaxTries; ++i) {
        QByteArray suffix;
        if (!w.isEmpty())
            suffix = " " + w;
        if (w.isEmpty() || i > 1)
            suffix += " " + QByteArray::number(i);
        // Only the base is shortened: " 2" and ".txt" leave it 255 - 2 - 4 = 249 bytes. An
        // extension that leaves no room ends the search with an empty answer.
        const qsizetype room = ZKPathUtilities::kMaxNameBytes - suffix.size() - ext.size();
        if (room <= 0)
            return {};
        const QByteArray candidate = ZKPathUtilities::appendingComponent(dir, cutUtf8(base, room) + suffix + ext);
        if (!taken(candidate))
            return candidate;
    }
    return {};
}

QString ZKFileNamingManager::uniqueName(const QString &path, const QString &word) const
{
    return ZKPathUtilities::decode(uniqueName(ZKPathUtilities::encode(path), word));
}
