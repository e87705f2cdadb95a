#include "QOEncodingDetector.h"

#include "QOTextSniffer.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kSnifferMaxErrors = 300;
constexpr qsizetype kUTF16ProbeLength = 2000;
constexpr int kUTF16ProbeBreaks = 4;
constexpr int kLineBreakCountLimit = 21;
// How far back from the sample limit a cut looks for a byte that ends a character in every
// encoding (a control or a blank, at an even offset so UTF-16 stays whole).
constexpr qsizetype kBoundarySearch = 64 * 1024;
// The sniffer decodes at most this much, from the first byte beyond ASCII on: plenty to tell the
// candidates apart, and it keeps a detection within its time budget.
constexpr qsizetype kSniffWindow = 256 * 1024;

constexpr int kRowUnicode = 0;
constexpr int kRowUTF8 = 1;

inline uchar at(const char *b, qsizetype i)
{
    return uchar(b[i]);
}

// Length of the UTF-8 sequence a lead byte starts (0: not a lead byte).
int utf8SequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Checks the sequence at i; answers its length, 0 when invalid, −1 when it runs past the end.
int utf8SequenceAt(const char *b, qsizetype i, qsizetype length)
{
    const uchar lead = at(b, i);
    const int n = utf8SequenceLength(lead);
    if (n <= 1)
        return n;
    // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
    uchar lo = 0x80, hi = 0xBF;
    if (lead == 0xE0)
        lo = 0xA0;
    else if (lead == 0xED)
        hi = 0x9F;
    else if (lead == 0xF0)
        lo = 0x90;
    else if (lead == 0xF4)
        hi = 0x8F;
    for (int k = 1; k < n; ++k) {
        if (i + k >= length)
            return -1;
        const uchar c = at(b, i + k);
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
            return 0;
    }
    return n;
}

// Where the UTF-16 text's zero bytes stand: big-endian puts them before each line break's byte.
QOStringEncoding utf16ByteOrder(const char *b, qsizetype length)
{
    const qsizetype n = std::min(length, kUTF16ProbeLength);
    int odd = 0, even = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const uchar c = at(b, i);
        if ((c == '\r' || c == '\n') && at(b, i - 1) == 0)
            (i % 2 ? odd : even)++;
    }
    return odd > even ? QOUTF16BigEndianStringEncoding : QOUTF16LittleEndianStringEncoding;
}

bool hasBOM(const char *b, qsizetype length)
{
    return length >= 2 && ((at(b, 0) == 0xFE && at(b, 1) == 0xFF) || (at(b, 0) == 0xFF && at(b, 1) == 0xFE));
}

QByteArray readSample(const QString &path, bool *ok)
{
    *ok = false;
    // Non-blocking, so that a FIFO or device never holds the caller; only regular files are read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        data.resize(qsizetype(std::min<off_t>(st.st_size, kQOEncodingSampleLimit)));
        qsizetype got = 0;
        bool failed = false;
        while (got < data.size()) {
            const ssize_t r = ::read(fd, data.data() + got, size_t(data.size() - got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                failed = true;
                break;
            }
            if (r == 0)
                break;   // the file shrank meanwhile
            got += r;
        }
        data.truncate(got);
        *ok = !failed;
        if (*ok && st.st_size > got)
            data.truncate(QOSampleLengthAtCharacterBoundary(data.constData(), data.size()));
    }
    ::close(fd);
    return data;
}
} // namespace

const QOSnifferTable QOSniffers = {{
    {QOScript::Unicode, 0, 3, false, -1},
    {QOScript::UTF8, 0, 3, false, -1},
    {QOScript::MacJapanese, QOScript::MacJapanese, 1, false, -1},
    {QOScript::DOSJapanese, QOScript::MacJapanese, 2, false, -1},
    {QOScript::ISO2022JP, QOScript::ISO2022JP, 3, false, -1},
    {QOScript::EUCJP, QOScript::EUCJP, 3, false, -1},
    {QOScript::MacChineseTrad, QOScript::MacChineseTrad, 1, false, -1},
    {QOScript::DOSChineseTrad, QOScript::MacChineseTrad, 2, false, -1},
    {QOScript::EUCTW, QOScript::EUCTW, 3, false, -1},
    {QOScript::Big5, QOScript::Big5, 3, false, -1},
    {QOScript::MacKorean, QOScript::MacKorean, 1, false, -1},
    {QOScript::DOSKorean, QOScript::MacKorean, 2, false, -1},
    {QOScript::ISO2022KR, QOScript::ISO2022KR, 3, false, -1},
    {QOScript::EUCKR, QOScript::EUCKR, 3, false, -1},
    {QOScript::MacChineseSimp, QOScript::MacChineseSimp, 1, false, -1},
    {QOScript::DOSChineseSimp, QOScript::MacChineseSimp, 2, false, -1},
    {QOScript::EUCCN, QOScript::EUCCN, 3, false, -1},
    {QOScript::Invalid, 0, 3, false, -1},
}};

QList<QOStringEncoding> QOEnabledEncodings()
{
    return {QOUTF8StringEncoding, QOISO2022JPStringEncoding, QOJapaneseEUCStringEncoding, QOShiftJISStringEncoding,
            QOUnicodeStringEncoding};
}

QOSnifferTable QOSnifferTableWithEnabledEncodings(const QList<QOStringEncoding> &enabled)
{
    QOSnifferTable table = QOSniffers;
    for (int i = 0; i < QONumberOfSniffers; ++i) {
        QOSniffer &row = table[i];
        row.enabled = enabled.contains(QOStringEncodingFromScriptEncoding(row.encoding));
        row.state = row.enabled ? 0 : -1;
    }
    return table;
}

int sniffWithEnabledEncodings(QOSnifferTable &table, const char *bytes, qsizetype length, bool filterByLineBreaks)
{
    QOSniffer &unicode = table[kRowUnicode];
    QOSniffer &utf8 = table[kRowUTF8];

    // 1. Byte-order marks.
    if (unicode.enabled && hasBOM(bytes, length)) {
        unicode.state = 1;
        return 1;
    }
    if (utf8.enabled && length >= 3 && at(bytes, 0) == 0xEF && at(bytes, 1) == 0xBB && at(bytes, 2) == 0xBF) {
        utf8.state = 1;
        return 1;
    }
    // Text that is valid UTF-8 throughout and holds characters beyond ASCII is UTF-8: legacy
    // encodings hardly ever form valid UTF-8 by chance, and a legacy answer would garble it.
    bool multibyte = false;
    if (utf8.enabled && isValidUTF8(bytes, length, &multibyte) && multibyte) {
        utf8.state = 1;
        return 1;
    }

    // 2. The encodings to probe, in table order.
    QList<QOScriptEncoding> probes;
    for (int i = 0; i < QONumberOfSniffers; ++i) {
        const QOSniffer &row = table[i];
        if (row.enabled && row.probeEncoding != 0 && (probes.isEmpty() || probes.last() != row.probeEncoding))
            probes.append(row.probeEncoding);
    }

    // 3. Nothing to probe: only the Unicode tests remain.
    if (probes.isEmpty()) {
        if (unicode.enabled && isPossibleUTF16(bytes, length)) {
            unicode.state = 1;
            return 1;
        }
        if (utf8.enabled && isPossibleUTF8(bytes, length)) {
            utf8.state = 1;
            return 1;
        }
        return 0;
    }

    // 7-bit text without escape sequences needs no sniffing. UTF-16 of ASCII characters is
    // 7-bit too; its zero bytes beside the line breaks tell it apart.
    if (!containsHighASCII(bytes, length)) {
        if (unicode.enabled && isPossibleUTF16(bytes, length)) {
            unicode.state = 1;
            return 1;
        }
        return kQOSniffSevenBitText;
    }

    // 4. Decode the text in every probe encoding. Everything before the first byte beyond ASCII
    //    (or escape) reads the same in all of them, so decoding starts there.
    qsizetype start = 0;
    while (start < length && at(bytes, start) < 0x80 && at(bytes, start) != 0x1B)
        ++start;
    qsizetype window = std::min(length - start, kSniffWindow);
    if (start + window < length)
        window = QOSampleLengthAtCharacterBoundary(bytes + start, window);
    QList<QOSniffResult> results;
    if (!QOSniffTextEncodings(probes, bytes + start, window, kSnifferMaxErrors, &results))
        return 0;

    // 5. The candidates: the leading run without errors whose feature counts do not fall.
    QList<QOScriptEncoding> candidates;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].errors != 0 || (i > 0 && results[i].features < results[i - 1].features))
            break;
        candidates.append(results[i].encoding);
    }

    // 6. The line-break style.
    const int lineBreaks = sniffLineBreakType(bytes, length);

    // 8. No legacy candidate: UTF-8 or UTF-16 when plausible.
    if (candidates.isEmpty()) {
        if (utf8.enabled && isPossibleUTF8(bytes, length))
            candidates = {QOScript::UTF8};
        else if (unicode.enabled && isPossibleUTF16(bytes, length))
            candidates = {QOScript::Unicode};
        else
            return 0;
    }

    // 9. Mark the rows the candidates stand for (a Mac probe marks the Windows row of its script too).
    for (int i = 0; i < QONumberOfSniffers; ++i) {
        QOSniffer &row = table[i];
        if (!row.enabled)
            continue;
        for (QOScriptEncoding c : candidates)
            if (c == row.probeEncoding || (i <= kRowUTF8 && c == row.encoding))
                row.state = 1;
    }

    // 10. Without the filter, the number of candidates.
    if (!filterByLineBreaks)
        return int(candidates.size());

    // 11. Drop Mac and Windows rows whose line breaks do not match; other rows always stay.
    int count = 0;
    for (int i = 0; i < QONumberOfSniffers; ++i) {
        QOSniffer &row = table[i];
        if (lineBreaks == 1 || lineBreaks == 2) {
            if ((row.kind == 1 || row.kind == 2) && row.kind != lineBreaks && row.state == 1)
                row.state = 0;
        } else if (row.kind == 2 && row.state == 1) {
            row.state = 0;
        }
        if (row.state == 1)
            ++count;
    }
    return count;
}

bool isValidUTF8(const char *bytes, qsizetype length, bool *hasMultibyte)
{
    bool multi = false;
    qsizetype i = 0;
    while (i < length) {
        if (at(bytes, i) < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8SequenceAt(bytes, i, length);
        if (n <= 0)
            return false;
        multi = true;
        i += n;
    }
    if (hasMultibyte)
        *hasMultibyte = multi;
    return true;
}

bool isPossibleUTF8(const char *bytes, qsizetype length)
{
    qsizetype i = 0;
    while (i < length) {
        if (at(bytes, i) < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8SequenceAt(bytes, i, length);
        if (n < 0)
            return true;   // cut short by the end of the sample
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool isPossibleUTF16(const char *bytes, qsizetype length)
{
    const qsizetype n = std::min(length, kUTF16ProbeLength);
    int count = 0;
    for (qsizetype i = 1; i < n && count < kUTF16ProbeBreaks; ++i) {
        const uchar c = at(bytes, i);
        if ((c == '\r' || c == '\n') && at(bytes, i - 1) == 0)
            ++count;
    }
    return count != 0;
}

int sniffLineBreakType(const char *bytes, qsizetype length)
{
    int cr = 0, crlf = 0, lf = 0;
    qsizetype i = 0;
    while (i < length && cr < kLineBreakCountLimit && crlf < kLineBreakCountLimit && lf < kLineBreakCountLimit) {
        const uchar c = at(bytes, i);
        if (c == '\r') {
            if (i + 1 < length && at(bytes, i + 1) == '\n') {
                ++crlf;
                i += 2;
            } else if (i + 2 < length && at(bytes, i + 1) == 0 && at(bytes, i + 2) == '\n') {
                ++crlf;   // UTF-16 CR LF
                i += 4;
            } else {
                ++cr;
                ++i;
            }
        } else {
            if (c == '\n')
                ++lf;
            ++i;
        }
    }
    if (cr == 0 && crlf == 0 && lf == 0)
        return 0;
    if (lf > std::max(cr, crlf))
        return 3;
    if (crlf > cr)
        return 2;
    return 1;
}

bool containsHighASCII(const char *bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        const uchar c = at(bytes, i);
        if (c >= 0x80 || c == 0x1B)
            return true;
    }
    return false;
}

qsizetype QOSampleLengthAtCharacterBoundary(const char *bytes, qsizetype length)
{
    // A control or blank byte ends a character in UTF-8 and in every ASCII-based legacy
    // encoding (their trail bytes are all above 0x20); at an even offset it keeps UTF-16 whole.
    // Escape is the exception: it starts a sequence.
    const qsizetype stop = std::max<qsizetype>(1, length - kBoundarySearch);
    for (qsizetype p = length & ~qsizetype(1); p >= stop; p -= 2)
        if (at(bytes, p - 1) <= 0x20 && at(bytes, p - 1) != 0x1B)
            return p;
    // Otherwise do not split a UTF-8 sequence.
    qsizetype i = length;
    int trail = 0;
    while (trail < 3 && i > 0 && (at(bytes, i - 1) & 0xC0) == 0x80) {
        --i;
        ++trail;
    }
    if (i > 0 && utf8SequenceLength(at(bytes, i - 1)) > trail + 1)
        return i - 1;
    return length;
}

QOStringEncoding QOEncodingDetector::encodingForSample(QByteArrayView sample)
{
    const char *bytes = sample.data();
    const qsizetype length = sample.size();
    if (length == 0)
        return QOUTF8StringEncoding;

    QOSnifferTable table = QOSnifferTableWithEnabledEncodings(QOEnabledEncodings());
    const int r = sniffWithEnabledEncodings(table, bytes, length, true);
    // No candidate: UTF-8 only when the text can be UTF-8. Answering UTF-8 for bytes that are not
    // would garble the text and lose its characters when it is saved back.
    if (r == 0)
        return isPossibleUTF8(bytes, length) ? QOUTF8StringEncoding : QOUnknownStringEncoding;
    if (r == kQOSniffSevenBitText)
        return QOASCIIStringEncoding;
    for (int i = 0; i < QONumberOfSniffers; ++i) {
        if (table[i].state != 1)
            continue;
        // UTF-16 without a byte-order mark is answered with its byte order, so it decodes right.
        if (i == kRowUnicode && !hasBOM(bytes, length))
            return utf16ByteOrder(bytes, length);
        return QOStringEncodingFromScriptEncoding(table[i].encoding);
    }
    return r == 1 ? QOUTF8StringEncoding : QOStringEncodingFromScriptEncoding(table[QONumberOfSniffers].encoding);
}

QOStringEncoding QOEncodingDetector::encodingForFileAtURL(const QUrl &url) const
{
    if (url.isEmpty() || !url.isLocalFile())
        return QOUnknownStringEncoding;
    const QString path = url.toLocalFile();
    const QString extension = QFileInfo(path).suffix();
    if (extension.compare(QLatin1String("plist"), Qt::CaseInsensitive) == 0
        || extension.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return QOUnknownStringEncoding;
    bool ok = false;
    const QByteArray sample = readSample(path, &ok);
    if (!ok)
        return QOUnknownStringEncoding;
    return encodingForSample(sample);
}
