#pragma once
// Text encodings as numbers.
//
// A QOStringEncoding is a stable 32-bit number naming one text encoding. The numbers are the
// customary string-encoding numbers (1 ASCII, 4 UTF-8, 10 UTF-16 …), so values kept in settings or
// exchanged with other tools keep their meaning; they must never be renumbered. An encoding that has
// no number of its own is 0x80000000 plus its script-encoding number (below).
//
// A QOScriptEncoding is the finer numbering in which the encoding detector's table is written
// (0x100 UTF-16, 0x08000100 UTF-8, 0x1 Mac Japanese, 0x420 Windows Japanese …). The two functions
// below translate between the numberings.
//
// QOStringEncodingName() gives a name that QStringDecoder, ICU (ucnv_open) and iconv all accept, so
// a caller decodes a detected file with QStringDecoder(QOStringEncodingName(e)).

#include <QtGlobal>

using QOStringEncoding = quint32;
using QOScriptEncoding = quint32;

// The answer of a detection that found no encoding.
inline constexpr QOStringEncoding QOUnknownStringEncoding = 0xFFFFFFFF;

inline constexpr QOStringEncoding QOASCIIStringEncoding = 1;
inline constexpr QOStringEncoding QOJapaneseEUCStringEncoding = 3;
inline constexpr QOStringEncoding QOUTF8StringEncoding = 4;
inline constexpr QOStringEncoding QOISOLatin1StringEncoding = 5;
inline constexpr QOStringEncoding QOShiftJISStringEncoding = 8;          // Windows Japanese (code page 932)
inline constexpr QOStringEncoding QOUnicodeStringEncoding = 10;          // UTF-16; byte order from its byte-order mark
inline constexpr QOStringEncoding QOWindowsCP1252StringEncoding = 12;
inline constexpr QOStringEncoding QOISO2022JPStringEncoding = 21;
inline constexpr QOStringEncoding QOUTF16BigEndianStringEncoding = 0x90000100;
inline constexpr QOStringEncoding QOUTF16LittleEndianStringEncoding = 0x94000100;

// Script-encoding numbers of the detector's table, and a few more that have string-encoding numbers.
namespace QOScript {
inline constexpr QOScriptEncoding Invalid = 0xFFFFFFFF;
inline constexpr QOScriptEncoding MacJapanese = 0x1;
inline constexpr QOScriptEncoding MacChineseTrad = 0x2;
inline constexpr QOScriptEncoding MacKorean = 0x3;
inline constexpr QOScriptEncoding MacChineseSimp = 0x19;
inline constexpr QOScriptEncoding Unicode = 0x100;
inline constexpr QOScriptEncoding UTF8 = 0x08000100;
inline constexpr QOScriptEncoding UTF16BE = 0x10000100;
inline constexpr QOScriptEncoding UTF16LE = 0x14000100;
inline constexpr QOScriptEncoding ISOLatin1 = 0x201;
inline constexpr QOScriptEncoding DOSJapanese = 0x420;
inline constexpr QOScriptEncoding DOSChineseSimp = 0x421;
inline constexpr QOScriptEncoding DOSKorean = 0x422;
inline constexpr QOScriptEncoding DOSChineseTrad = 0x423;
inline constexpr QOScriptEncoding WindowsLatin1 = 0x500;
inline constexpr QOScriptEncoding ASCII = 0x600;
inline constexpr QOScriptEncoding ISO2022JP = 0x820;
inline constexpr QOScriptEncoding ISO2022KR = 0x840;
inline constexpr QOScriptEncoding EUCJP = 0x920;
inline constexpr QOScriptEncoding EUCCN = 0x930;
inline constexpr QOScriptEncoding EUCTW = 0x931;
inline constexpr QOScriptEncoding EUCKR = 0x940;
inline constexpr QOScriptEncoding Big5 = 0xA03;
} // namespace QOScript

QOStringEncoding QOStringEncodingFromScriptEncoding(QOScriptEncoding e);
QOScriptEncoding QOScriptEncodingFromStringEncoding(QOStringEncoding e);

// A decoder name for the encoding ("UTF-8", "CP932", "EUC-JP" …); nullptr for an encoding this
// system cannot decode (and for QOUnknownStringEncoding).
const char *QOStringEncodingName(QOStringEncoding e);
