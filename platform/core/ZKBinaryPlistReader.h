#pragma once
// The decoder behind ZKPropertyList::fromData() for "bplist00" data: reads straight into Qt values
// without building libplist's node tree (whose allocation and release cost more than the decoding
// when a file holds hundreds of thousands of values).
//
// The data is untrusted: every offset, length and reference is checked against the data, nesting
// is limited to `maxDepth`, a container that contains itself is refused, and a value referred to
// many times is decoded once and shared (so shared references cannot make the work grow
// exponentially). What the values add up to, counted once per reference, may not outgrow the
// input by more than a fixed factor: data that would expand far beyond its size is refused.

#include <QByteArray>
#include <QString>
#include <QVariant>

bool ZKIsBinaryPlist(const QByteArray &data);
// An invalid QVariant and a reason when the data is not a well-formed binary property list.
QVariant ZKDecodeBinaryPlist(const QByteArray &data, int maxDepth, QString *error);
