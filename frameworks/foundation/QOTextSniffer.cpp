/*
 * Decodes a byte sample with an ICU converter for each candidate encoding and ranks the candidates
 * by how the decoding went. sniffOne works chunk by chunk, and both the converter's callback and
 * the scan of the decoded characters feed its error total. The results are handed over only after
 * each encoding has been handled, so a failure leaves the caller's list empty.
 */
#include "QOTextSniffer.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <memory>

namespace {
struct Counter {
    int errors = 0;
};

// Counts every undecodable or unmapped sequence and drops it from the output.
void countAndSkip(const void *context, UConverterToUnicodeArgs *, const char *, int32_t, UConverterCallbackReason reason,
                  UErrorCode *err)
{
    // ICU also calls this for reset and close notices. The closing one comes after sniffOne has
    // returned and its counter is gone, so the context must not be touched before the reason is
    // checked.
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        ++static_cast<Counter *>(const_cast<void *>(context))->errors;
        *err = U_ZERO_ERROR;
    }
}

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

bool isPrivateUse(char32_t c)
{
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

bool sniffOne(UConverter *conv, const char *bytes, qsizetype length, int maxErrors, QOSniffResult *r)
{
    Counter counter;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv, countAndSkip, &counter, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return false;

    constexpr int kChunk = 4096;
    UChar out[kChunk];
    const char *source = bytes;
    const char *const sourceLimit = bytes + length;
    int extraErrors = 0;
    qint64 features = 0;
    // Kept outside the loop because a surrogate pair can be split between two chunks.
    UChar pendingHigh = 0;
    bool more = true;
    // The limit is tested between chunks, so one chunk may overshoot it: with a limit of 10,
    // counts of 7 and then 5 make 12, which is cut back to 10 below.
    while (more && counter.errors + extraErrors < maxErrors) {
        UChar *target = out;
        status = U_ZERO_ERROR;
        // The source pointer advances with each call, and an overflow only means that the chunk is
        // full. Flush is set because the whole sample is given, so a sequence cut off at its end
        // is reported too.
        ucnv_toUnicode(conv, &target, out + kChunk, &source, sourceLimit, nullptr, true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR)
            status = U_ZERO_ERROR;
        else
            more = false;
        if (U_FAILURE(status))
            return false;
        for (const UChar *p = out; p < target; ++p) {
            char32_t c = *p;
            if (c < 0x80) {
                if (c == 0)
                    ++extraErrors;
                continue;
            }
            if (pendingHigh) {
                // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((char32_t(pendingHigh) - 0xD800) << 10) + (c - 0xDC00);
                pendingHigh = 0;
            } else if (c >= 0xD800 && c <= 0xDBFF) {
                pendingHigh = *p;
                continue;
            }
            // ASCII was dealt with above, so the first test matches just U+0080 to U+009F.
            if (c <= 0x9F || isPrivateUse(c))
                ++extraErrors;
            else if (!(c >= 0xFF61 && c <= 0xFF9F))
                ++features;
        }
    }
    r->errors = std::min(maxErrors, counter.errors + extraErrors);
    r->features = features;
    // Half-width katakana count neither way, so a sample that decodes to those alone also ends up
    // here.
    if (features == 0 && r->errors == 0)
        r->errors = 1;
    return true;
}
} // namespace

bool QOSniffTextEncodings(const QList<QOScriptEncoding> &encodings, const char *bytes, qsizetype length, int maxErrors,
                          QList<QOSniffResult> *results)
{
    results->clear();
    // Text of 7-bit bytes can only show features in an escape-sequence encoding; in the others
    // it is plain ASCII, so they need not decode it.
    const bool sevenBit = std::all_of(bytes, bytes + length, [](char c) { return uchar(c) < 0x80; });
    QList<QOSniffResult> found;
    for (QOScriptEncoding e : encodings) {
        const char *name = QOStringEncodingName(QOStringEncodingFromScriptEncoding(e));
        if (!name)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        Converter conv(ucnv_open(name, &status));
        if (U_FAILURE(status) || !conv)
            return false;
        QOSniffResult r;
        r.encoding = e;
        // This is the score sniffOne gives to plain ASCII, so skipped and decoded encodings stay
        // comparable.
        if (sevenBit && ucnv_getType(conv.get()) != UCNV_ISO_2022)
            r.errors = 1;
        else if (!sniffOne(conv.get(), bytes, length, maxErrors, &r))
            return false;
        found.append(r);
    }
    std::stable_sort(found.begin(), found.end(), [](const QOSniffResult &a, const QOSniffResult &b) {
        if (a.errors != b.errors)
            return a.errors < b.errors;
        return a.features > b.features;
    });
    *results = found;
    return true;
}
