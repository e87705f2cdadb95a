/*
 * Turns the text of a checksum list into pairs of name and digest, and those pairs into a lookup
 * from native path to digest. read() checks the kind and size of the file and passes its bytes to
 * parse(), which tries parseLine() on each line and drops what does not fit. digestsByPath() then
 * keeps the digests of one length and resolves relative names against a folder. Names stay raw
 * bytes throughout and digests are lower-cased. Nothing is kept between calls.
 */
#include "ZKChecksumFile.h"

#include "ZKDigester.h"
#include "ZKFileDesc.h"
#include "ZKPathUtilities.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// Empty input is not hex, so a tagged line with nothing after the "=" is refused. The length is
// not judged here; digestsByPath() sorts that out.
bool isHex(const QByteArray &s)
{
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Undoes coreutils' escaping of a name; false for an escape it never writes.
bool unescape(QByteArray &name)
{
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            out += name[i];
            continue;
        }
        // Steps onto the character after the backslash. A backslash at the very end has none and
        // makes the name invalid. The caller's name is replaced only after the whole of it was
        // decoded.
        if (++i == name.size())
            return false;
        switch (name[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    name = out;
    return true;
}

// Fills the entry only when the whole line is valid, so a refused line leaves it untouched.
bool parseLine(QByteArray line, ZKChecksumFile::Entry *entry)
{
    if (line.endsWith('\r'))
        line.chop(1);
    // The marker stands before the digest, not before the name, so it has to go before the hex
    // test or every escaped line would be refused.
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line.remove(0, 1);
    QByteArray hex, name;
    // The first " (" and the last ") = " are taken, so a name may hold parentheses itself. In "MD5
    // (a (1).txt) = 0f" they are at 3 and 14, which gives the 9 bytes "a (1).txt" as name and "0f"
    // as digest.
    const qsizetype tagOpen = line.indexOf(" (");
    const qsizetype tagClose = line.lastIndexOf(") = ");
    const qsizetype space = line.indexOf(' ');
    // The size test comes before line[space + 1] is read. A tagged line cannot be mistaken for
    // this form, because its first space is followed by "(" and not by a space or "*".
    if (space > 0 && isHex(line.left(space)) && line.size() > space + 1
        && (line[space + 1] == ' ' || line[space + 1] == '*')) {
        hex = line.left(space);
        name = line.mid(space + 2);
    } else if (tagOpen > 0 && tagClose > tagOpen) {
        // "ALGO (NAME) = HEX": the algorithm's name is letters, digits and "-".
        for (char c : line.left(tagOpen))
            if (!QChar::isLetterOrNumber(uchar(c)) && c != '-')
                return false;
        hex = line.mid(tagClose + 4);
        name = line.mid(tagOpen + 2, tagClose - tagOpen - 2);
        if (!isHex(hex))
            return false;
    } else {
        return false;
    }
    // No path can contain a NUL. Backslashes are decoded only on a marked line; elsewhere they are
    // ordinary bytes of the name.
    if (name.isEmpty() || name.contains('\0') || (escaped && !unescape(name)))
        return false;
    entry->hex = hex.toLower();
    entry->name = name;
    return true;
}

} // namespace

QList<ZKChecksumFile::Entry> ZKChecksumFile::parse(const QByteArray &contents)
{
    QList<Entry> entries;
    // A final line feed yields one empty piece at the end, which parseLine() refuses like any
    // other blank line.
    for (const QByteArray &line : contents.split('\n')) {
        Entry e;
        if (parseLine(line, &e))
            entries << e;
    }
    return entries;
}

QList<ZKChecksumFile::Entry> ZKChecksumFile::read(const QString &path, QString *error)
{
    // Only a plain file: opening a FIFO would wait for a writer.
    const QFileInfo info(path);
    // A path that does not exist passes this test on purpose: open() then fails and supplies the
    // system's reason.
    if (info.exists() && !info.isFile()) {
        *error = QCoreApplication::translate("ZKChecksumFile", "The file is not a checksum file.");
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QCoreApplication::translate("ZKChecksumFile", "The checksum file could not be read: %1").arg(file.errorString());
        return {};
    }
    if (!file.isSequential() && file.size() > kMaximumSize) {
        *error = QCoreApplication::translate("ZKChecksumFile", "The file is too large to be a checksum file.");
        return {};
    }
    // At most one byte more than allowed: a file that grows or is not a plain file stops there.
    const QByteArray contents = file.read(kMaximumSize + 1);
    if (contents.size() > kMaximumSize) {
        *error = QCoreApplication::translate("ZKChecksumFile", "The file is too large to be a checksum file.");
        return {};
    }
    if (contents.contains('\0')) {
        *error = QCoreApplication::translate("ZKChecksumFile", "The file is not a checksum file.");
        return {};
    }
    // An empty message is the sign of success, so an empty list with an empty message means a
    // readable file without any usable line.
    error->clear();
    return parse(contents);
}

QHash<QByteArray, QByteArray> ZKChecksumFile::digestsByPath(const QList<Entry> &entries, int hexLength,
                                                            const QByteArray &folder)
{
    QHash<QByteArray, QByteArray> digests;
    for (const Entry &e : entries) {
        if (e.hex.size() != hexLength)
            continue;
        const QByteArray path = e.name.startsWith('/') ? e.name : ZKPathUtilities::appendingComponent(folder, e.name);
        // The key is the descriptor's own path rather than the text from the list, so that it has
        // the same form as the paths of the model's rows. Names without a descriptor are skipped,
        // and of two entries for one path the later wins.
        if (const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(path))
            digests.insert(desc->nativePath(), e.hex);
    }
    return digests;
}

QString ZKChecksumFile::suggestedName(int hexLength)
{
    // Each hex digit stands for 4 bits, so 256 bits give 64 digits. 128 digits fit two digests and
    // both are named.
    switch (hexLength) {
    case 8: return ZKDigester::name(ZKDigester::CRC32, 0);
    case 32: return ZKDigester::name(ZKDigester::MD5, 0);
    case 40: return ZKDigester::name(ZKDigester::SHA1, 0);
    case 56: return ZKDigester::name(ZKDigester::SHA2, 224);
    case 64: return ZKDigester::name(ZKDigester::SHA2, 256);
    case 96: return ZKDigester::name(ZKDigester::SHA2, 384);
    case 128:
        return ZKDigester::name(ZKDigester::SHA2, 512) + QStringLiteral(" / ") + ZKDigester::name(ZKDigester::BLAKE2b, 512);
    default: return {};
    }
}
