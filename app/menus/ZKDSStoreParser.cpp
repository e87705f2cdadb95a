/*
 * Turns the bytes of a ".DS_Store" file into records and copies the put-back locations among them
 * into the shared put-back store. parse() stamps the file, stops when the cached stamp is the
 * same, and otherwise reads it and hands the data to parseDSStore(). That walks the blocks with
 * word() and utf16be(), which test no bounds themselves, so a length check there comes before each
 * read. A "ptbL" value under a usable name then goes through putBackLocationFromValue() before it
 * is stored. The stamp cache and the read count change only under m_parseLock.
 */
#include "ZKDSStoreParser.h"

#include "ZKLog.h"
#include "ZKTrashAttributesStore.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 kBud1 = 0x42756431;
// Type codes are held as the big-endian number word() gives for their four characters, so they
// compare as plain integers.
constexpr quint32 kBlob = 0x626C6F62, kBool = 0x626F6F6C, kLong = 0x6C6F6E67, kShor = 0x73686F72, kUstr = 0x75737472;
constexpr quint64 kBlockStep = 4096;

quint32 word(const QByteArray &d, quint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(d.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

QString utf16be(const QByteArray &d, quint64 at, quint64 units)
{
    QString s(qsizetype(units), Qt::Uninitialized);
    const auto *p = reinterpret_cast<const uchar *>(d.constData()) + at;
    for (quint64 i = 0; i < units; ++i)
        s[qsizetype(i)] = QChar(char16_t((p[2 * i] << 8) | p[2 * i + 1]));
    return s;
}

} // namespace

ZKDSStoreParser::Records ZKDSStoreParser::parseDSStore(const QByteArray &data)
{
    Records result;
    const quint64 length = quint64(data.size());
    if (length < 20 || word(data, 0) != 1 || word(data, 4) != kBud1)
        return {};
    quint64 previous = 0;
    for (quint64 i = 0;; ++i) {
        if (length < 24 + 4 * i)
            return {};   // the data ends before the offset word
        quint64 offset;
        if (i < 4) {
            offset = word(data, 20 + 4 * i);
            if (offset == 0)
                return result;
        } else {
            // Past the four listed offsets, blocks are taken at a fixed step: after a fourth
            // offset of 0x6000 come 0x7000, 0x8000 and so on until the data ends.
            offset = previous + kBlockStep;
            if (offset >= length)
                return result;
        }
        previous = offset;
        // The low four bits are not part of the position: 0x200B leads to the block at 0x2000.
        const quint64 block = offset & ~quint64(0xF);
        if (block + 12 > length)
            return result;
        const quint32 mode = word(data, block + 4);
        const quint32 count = word(data, block + 8);
        quint64 p = block + 12;
        for (quint32 r = 0; r < count; ++r) {
            // In this mode each record has four more bytes in front, which are passed over unread.
            if (mode & 2)
                p += 4;
            if (p + 4 > length)
                break;
            const quint64 nameUnits = word(data, p);
            // Covers the whole record head at once: 4 bytes of length, two per name unit, 4 of
            // code and 4 of type. A three-unit name needs 18 bytes.
            if (p + 12 + 2 * nameUnits > length)
                break;
            const QString name = utf16be(data, p + 4, nameUnits);
            p += 4 + 2 * nameUnits;
            const QString code = QString::fromLatin1(data.constData() + p, 4);
            const quint32 type = word(data, p + 4);
            p += 8;
            QVariant value;
            if (type == kBlob) {
                if (p + 4 > length)
                    break;
                const quint64 k = word(data, p);
                if (p + 4 + k > length)
                    break;
                value = data.mid(qsizetype(p + 4), qsizetype(k));
                p += 4 + k;
            } else if (type == kBool) {
                if (p + 1 > length)
                    break;
                value = data.at(qsizetype(p)) != 0;
                p += 1;
            } else if (type == kLong || type == kShor) {
                if (p + 4 > length)
                    break;
                value = int(qint32(word(data, p)));
                p += 4;
            } else if (type == kUstr) {
                if (p + 4 > length)
                    break;
                const quint64 c = word(data, p);
                if (p + 4 + 2 * c > length)
                    break;
                value = utf16be(data, p + 4, c);
                p += 4 + 2 * c;
            } else {
                break;   // a type we do not know ends the block
            }
            // A later record with the same name and code replaces the earlier one.
            result[name][code] = value;
        }
    }
}

// Leaves exactly one "/" in front and drops one at the end: "//Users/a/" becomes "/Users/a", while
// "/" ends up empty and gives null.
QString ZKDSStoreParser::putBackLocationFromValue(const QVariant &value)
{
    // Only text names a place; anything else would make a path of its description.
    if (value.metaType().id() != QMetaType::QString)
        return {};
    QString v = value.toString();
    if (v.endsWith(QLatin1Char('/')))
        v.chop(1);
    while (v.startsWith(QLatin1Char('/')))
        v.remove(0, 1);
    if (v.isEmpty() || v.contains(QChar(0)))
        return {};
    for (const QStringView part : QStringView(v).split(QLatin1Char('/')))
        if (part == u"..")
            return {};
    return QLatin1Char('/') + v;
}

bool ZKDSStoreParser::stampOf(const QString &path, Stamp *stamp)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link in the store's place counts as no store.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp->dev = st.st_dev;
    stamp->ino = st.st_ino;
    stamp->size = st.st_size;
    stamp->mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// Also answers true when a store read before can no longer be stamped.
bool ZKDSStoreParser::shouldScanStore(const QString &storePath) const
{
    std::lock_guard lock(m_parseLock);
    const auto it = m_cache.constFind(storePath);
    if (it == m_cache.constEnd())
        return true;
    Stamp now;
    return !stampOf(storePath, &now) || !(now == *it);
}

void ZKDSStoreParser::parse(const QString &folder)
{
    std::lock_guard lock(m_parseLock);
    const QString storePath = folder + QStringLiteral("/.DS_Store");
    Stamp stamp;
    if (!stampOf(storePath, &stamp))
        return;   // no store (or not a plain file): nothing to read
    const auto cached = m_cache.constFind(storePath);
    if (cached != m_cache.constEnd() && *cached == stamp)
        return;
    // Stored before the read, so a file that is too large or cannot be opened is not tried again
    // until its stamp changes. A change made during the read shows up as a different stamp next
    // time.
    m_cache.insert(storePath, stamp);
    if (stamp.size > kMaxStoreSize)
        return;
    try {
        QFile file(storePath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // One byte over the limit is asked for, which reveals a file that grew after it was
        // stamped.
        const QByteArray data = file.read(kMaxStoreSize + 1);
        if (data.size() > kMaxStoreSize)
            return;
        ++m_reads;
        const Records records = parseDSStore(data);
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            const auto value = it.value().constFind(QStringLiteral("ptbL"));
            if (value == it.value().cend())
                continue;
            // A record name is one item of this folder, never a path.
            const QString &name = it.key();
            if (name.isEmpty() || name == u"." || name == u".." || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
                continue;
            const QString location = putBackLocationFromValue(*value);
            // Runs with m_parseLock held, so nothing called from here may enter parse() or
            // shouldScanStore() of this parser.
            if (!location.isEmpty())
                ZKTrashAttributesStore::sharedInstance().setPutBackLocation(location, folder + QLatin1Char('/') + name);
        }
    } catch (const std::exception &e) {
        ZKLog("ZKDSStoreParser", "parse:", QStringLiteral("Exception thrown whan parsing .DSStore files: %1").arg(QString::fromUtf8(e.what())));
    }
}
