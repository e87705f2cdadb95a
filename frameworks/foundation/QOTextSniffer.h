#pragma once
// Telling legacy multibyte encodings apart by decoding a sample in each of them.
//
// Each candidate encoding decodes the whole sample (ICU converters). For each one the sniffer counts
//
// - errors: byte sequences the encoding cannot decode or maps to no character, and decoded
//   characters that plain text in that encoding never holds: NUL, C1 controls (U+0080–U+009F) and
//   private-use characters (vendor and user-defined areas);
// - features: the other characters outside ASCII, half-width katakana excepted (a stray Latin-1
//   byte decodes as one in Shift-JIS, so it speaks for nothing).
//
// An encoding in which nothing but ASCII came out of the sample shows no sign of being used, and
// gets one error (7-bit text is not decoded at all in encodings without escape sequences). Counting stops at maxErrors errors; features are counted over the whole sample,
// so a better fit is never tied with a worse one.
//
// The results are ordered by likelihood: fewer errors first, then more features, then the order
// in which the encodings were given.

#include "QOStringEncoding.h"

#include <QList>

struct QOSniffResult {
    QOScriptEncoding encoding = 0;
    int errors = 0;
    qint64 features = 0;
};

// Answers false (and no results) when one of the encodings has no converter on this system.
bool QOSniffTextEncodings(const QList<QOScriptEncoding> &encodings, const char *bytes, qsizetype length,
                          int maxErrors, QList<QOSniffResult> *results);
