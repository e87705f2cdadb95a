/*
 * Translates between the two encoding numberings and finds decoder names, by linear search through
 * constant tables. Numbers listed in kNumbered are looked up first, and the rest are converted by
 * setting or clearing the top bit. Names are keyed by script encoding, so a string encoding is
 * translated before its name is sought.
 */
#include "QOStringEncoding.h"

namespace {
// Both directions search the same rows and take the first match, so a number may appear only once
// in each column or the round trip breaks.
struct Pair { QOScriptEncoding script; QOStringEncoding string; };

// Encodings that have a string-encoding number of their own.
constexpr Pair kNumbered[] = {
    {QOScript::ASCII, QOASCIIStringEncoding},
    {QOScript::EUCJP, QOJapaneseEUCStringEncoding},
    {QOScript::UTF8, QOUTF8StringEncoding},
    {QOScript::ISOLatin1, QOISOLatin1StringEncoding},
    {QOScript::DOSJapanese, QOShiftJISStringEncoding},
    {QOScript::Unicode, QOUnicodeStringEncoding},
    {QOScript::WindowsLatin1, QOWindowsCP1252StringEncoding},
    {QOScript::ISO2022JP, QOISO2022JPStringEncoding},
};

// Script encoding 0x931 becomes 0x80000931 and turns back by clearing this bit; 0x10000100 becomes
// 0x90000100, the constant for big-endian UTF-16.
constexpr QOStringEncoding kOwnNumberFlag = 0x80000000;

// The names are string literals, so callers may keep the pointer and must not free it.
struct Name { QOScriptEncoding script; const char *name; };

// Decoder names by script encoding. The Mac variants of the East Asian scripts decode with the
// closest common code page: their differences lie in rarely used vendor extensions.
constexpr Name kNames[] = {
    {QOScript::ASCII, "US-ASCII"},
    {QOScript::UTF8, "UTF-8"},
    {QOScript::Unicode, "UTF-16"},
    {QOScript::UTF16BE, "UTF-16BE"},
    {QOScript::UTF16LE, "UTF-16LE"},
    {QOScript::ISOLatin1, "ISO-8859-1"},
    {QOScript::WindowsLatin1, "windows-1252"},
    {QOScript::MacJapanese, "Shift_JIS"},
    {QOScript::DOSJapanese, "CP932"},
    {QOScript::ISO2022JP, "ISO-2022-JP"},
    {QOScript::EUCJP, "EUC-JP"},
    {QOScript::MacChineseTrad, "Big5"},
    {QOScript::DOSChineseTrad, "CP950"},
    {QOScript::EUCTW, "EUC-TW"},
    {QOScript::Big5, "Big5"},
    {QOScript::MacKorean, "EUC-KR"},
    {QOScript::DOSKorean, "CP949"},
    {QOScript::ISO2022KR, "ISO-2022-KR"},
    {QOScript::EUCKR, "EUC-KR"},
    {QOScript::MacChineseSimp, "GB2312"},
    {QOScript::DOSChineseSimp, "GBK"},
    {QOScript::EUCCN, "GB2312"},
};
} // namespace

QOStringEncoding QOStringEncodingFromScriptEncoding(QOScriptEncoding e)
{
    if (e == QOScript::Invalid)
        return QOUnknownStringEncoding;
    for (const Pair &p : kNumbered)
        if (p.script == e)
            return p.string;
    return kOwnNumberFlag | e;
}

QOScriptEncoding QOScriptEncodingFromStringEncoding(QOStringEncoding e)
{
    // Tested before the flag: the unknown value has all bits set, and clearing the top one would
    // give 0x7FFFFFFF instead of Invalid.
    if (e == QOUnknownStringEncoding)
        return QOScript::Invalid;
    for (const Pair &p : kNumbered)
        if (p.string == e)
            return p.script;
    if (e & kOwnNumberFlag)
        return e & ~kOwnNumberFlag;
    // A number with neither a row nor the flag, such as 2, has no script encoding.
    return QOScript::Invalid;
}

const char *QOStringEncodingName(QOStringEncoding e)
{
    const QOScriptEncoding script = QOScriptEncodingFromStringEncoding(e);
    for (const Name &n : kNames)
        if (n.script == script)
            return n.name;
    // Unknown encodings end here too, since Invalid has no row in kNames.
    return nullptr;
}
