/*
 * Holds the criteria of the select-items sheet, keeps them between uses as a keyed archive in the
 * preferences, and decides whether an item meets them. The model's own tests start afresh for one
 * item, while Matcher converts the criteria of one page once and then compares the bytes of an
 * item's path, or its timestamps, without building strings or dates. Where a name or a criterion
 * is not plain ASCII, Matcher hands the item back to the model's test. Both ways must therefore
 * give the same answer, and a change to the name, extension or date rule has to be made in both.
 * Labels and kinds are tested by the model alone.
 */
#include "ZKSelectionPanelModel.h"

#include "ZKPathUtilities.h"

#include "ZKFileAttrs.h"

#include "ZKKeyedArchive.h"
#include "ZKLocalizedString.h"
#include "ZKUserDefaults.h"

#include <QMimeDatabase>
#include <cstring>

namespace {
// Written into the archive and asked for again when it is opened, so changing it makes saved
// criteria unreadable.
const QString kClass = QStringLiteral("ZKSelectionPanelModel");
// The kind switches, in the order they are archived.
const struct { const char *key; quint32 bit; } kKindKeys[] = {
    {"_kindPDFs", ZKSelectionPanelModel::kKindPDFs}, {"_kindMovies", ZKSelectionPanelModel::kKindMovies},
    {"_kindAudio", ZKSelectionPanelModel::kKindAudio}, {"_kindImages", ZKSelectionPanelModel::kKindImages},
    {"_kindAliases", ZKSelectionPanelModel::kKindAliases}, {"_kindSymbolicLinks", ZKSelectionPanelModel::kKindSymbolicLinks},
    {"_kindApplications", ZKSelectionPanelModel::kKindApplications}, {"_kindFiles", ZKSelectionPanelModel::kKindFiles},
    {"_kindFolders", ZKSelectionPanelModel::kKindFolders}, {"_kindPackages", ZKSelectionPanelModel::kKindPackages},
    {"_kindRTFs", ZKSelectionPanelModel::kKindRTFs}, {"_kindText", ZKSelectionPanelModel::kKindText},
};
}

ZKSelectionPanelModel::ZKSelectionPanelModel(QObject *parent) : QObject(parent)
{
    restoreFromPreferences();
    // Set whether or not anything was restored, so a first run leaves its defaults in the
    // preferences. With two models alive under the flag, the one destroyed last decides what is
    // kept.
    m_saveToPreferences = true;
}

ZKSelectionPanelModel::~ZKSelectionPanelModel()
{
    if (m_saveToPreferences)
        saveToPreferences();
}

// Emits nothing: readArchiveData() calls this halfway through its work and signals once when the
// fields are complete. Note the differing defaults: names ignore case, extensions respect it.
void ZKSelectionPanelModel::reset()
{
    extendSelection = false;
    nameContains.clear();
    nameEndsWith.clear();
    nameStartsWith.clear();
    nameIgnoreCase = true;
    selectedTabIndex = 0;
    extensionText.clear();
    extensionIgnoreCase = false;
    typeTypeText.clear();
    typeCreatorText.clear();
    kinds = 0;
    modificationDateEnabled = creationDateEnabled = false;
    modifiedMenuIndex = createdMenuIndex = 0;
}

QByteArray ZKSelectionPanelModel::archiveData() const
{
    ZKKeyedArchiver a(kClass);
    a.encode(QStringLiteral("_extendSelection"), extendSelection);
    a.encode(QStringLiteral("_nameContains"), nameContains);
    a.encode(QStringLiteral("_nameEndsWith"), nameEndsWith);
    a.encode(QStringLiteral("_nameStartsWith"), nameStartsWith);
    a.encode(QStringLiteral("_nameIgnoreCase"), nameIgnoreCase);
    a.encode(QStringLiteral("_selectedTabIndex"), qint64(selectedTabIndex));
    a.encode(QStringLiteral("_extensionText"), extensionText);
    a.encode(QStringLiteral("_extensionIgnoreCase"), extensionIgnoreCase);
    a.encode(QStringLiteral("_typeTypeText"), typeTypeText);
    a.encode(QStringLiteral("_typeCreatorText"), typeCreatorText);
    // Each kind goes out as a bool under its own key, not as one number, so the bit values may
    // change without spoiling saved archives. The keys may not.
    for (const auto &k : kKindKeys)
        a.encode(QLatin1String(k.key), bool(kinds & k.bit));
    a.encode(QStringLiteral("ModificationDateEnabled"), modificationDateEnabled);
    a.encode(QStringLiteral("CreationDateEnabled"), creationDateEnabled);
    a.encode(QStringLiteral("ModifiedMenuIndex"), qint64(modifiedMenuIndex));
    a.encode(QStringLiteral("CreatedMenuIndex"), qint64(createdMenuIndex));
    return a.data();
}

bool ZKSelectionPanelModel::readArchiveData(const QByteArray &data)
{
    const auto u = ZKKeyedUnarchiver::openData(data, kClass);
    if (!u)
        return false;
    // Comes after the archive has opened, so unreadable data leaves the present criteria as they
    // were and emits nothing. It has to come before the decoding: the loop over the kinds only
    // adds bits, and would otherwise merge the saved kinds with the old ones.
    reset();
    extendSelection = u->decodeBool(QStringLiteral("_extendSelection"));
    nameContains = u->decodeString(QStringLiteral("_nameContains"));
    nameEndsWith = u->decodeString(QStringLiteral("_nameEndsWith"));
    nameStartsWith = u->decodeString(QStringLiteral("_nameStartsWith"));
    nameIgnoreCase = u->decodeBool(QStringLiteral("_nameIgnoreCase"));
    // Clamped while still 64 bits wide, so a huge value cannot wrap on its way to int. A stored 9
    // becomes 4 and a stored -1 becomes 0.
    selectedTabIndex = int(qBound(qint64(0), u->decodeInteger(QStringLiteral("_selectedTabIndex")), qint64(4)));
    extensionText = u->decodeString(QStringLiteral("_extensionText"));
    extensionIgnoreCase = u->decodeBool(QStringLiteral("_extensionIgnoreCase"));
    typeTypeText = u->decodeString(QStringLiteral("_typeTypeText"));
    typeCreatorText = u->decodeString(QStringLiteral("_typeCreatorText"));
    for (const auto &k : kKindKeys)
        if (u->decodeBool(QLatin1String(k.key)))
            kinds |= k.bit;
    // The four date entries are read only when present; for an archive without them the values
    // from reset() stand: both dates off, both menus at the first entry. The menu indexes are not
    // clamped here, because dateForMenuIndex() answers an invalid date for one it does not know.
    if (u->contains(QStringLiteral("ModificationDateEnabled")))
        modificationDateEnabled = u->decodeBool(QStringLiteral("ModificationDateEnabled"));
    if (u->contains(QStringLiteral("CreationDateEnabled")))
        creationDateEnabled = u->decodeBool(QStringLiteral("CreationDateEnabled"));
    if (u->contains(QStringLiteral("ModifiedMenuIndex")))
        modifiedMenuIndex = int(u->decodeInteger(QStringLiteral("ModifiedMenuIndex")));
    if (u->contains(QStringLiteral("CreatedMenuIndex")))
        createdMenuIndex = int(u->decodeInteger(QStringLiteral("CreatedMenuIndex")));
    // During construction nothing can be connected yet, so whoever creates the model has to read
    // the restored fields directly.
    Q_EMIT changed();
    return true;
}

// False both when nothing is stored and when the stored data cannot be read; the fields then keep
// their values.
bool ZKSelectionPanelModel::restoreFromPreferences()
{
    const QByteArray data = ZKUserDefaults::standardUserDefaults().dataForKey(kZKSelectionPanelModelKey);
    return !data.isEmpty() && readArchiveData(data);
}

void ZKSelectionPanelModel::saveToPreferences() const
{
    const QByteArray data = archiveData();
    if (!data.isEmpty())
        ZKUserDefaults::standardUserDefaults().setObject(kZKSelectionPanelModelKey, data);
}

// The order is a contract: a title's position is the index that dateForMenuIndex() switches on and
// that the archive stores. A new title belongs at the end, with a case of its own. The titles are
// translated once, at the first call, and kept for the life of the process.
QStringList ZKSelectionPanelModel::dateMenu()
{
    static const QStringList titles = ZKLocalizedStrings({QStringLiteral("Today"), QStringLiteral("Since Yesterday"),
                                                          QStringLiteral("This week"), QStringLiteral("Within Last 2 weeks"),
                                                          QStringLiteral("This Month"), QStringLiteral("Within Last 2 months")},
                                                         QStringLiteral("menuBar"));
    return titles;
}

// Turns a menu entry into the earliest moment that still counts. The weeks and months are calendar
// ones, not spans of 7 or 30 days, and `now` and `locale` are passed in so that the result depends
// on no hidden clock.
QDateTime ZKSelectionPanelModel::dateForMenuIndex(int index, const QDateTime &now, const QLocale &locale)
{
    const QDate today = now.date();
    QDate day;
    switch (index) {
    case 0: day = today; break;
    case 1: day = today.addDays(-1); break;
    case 2:
    case 3: {
        // Back to the first day of the week as the locale counts it.
        const int back = (today.dayOfWeek() - int(locale.firstDayOfWeek()) + 7) % 7;
        // On a Wednesday (3) with weeks starting on Sunday (7), back is (3 - 7 + 7) % 7 = 3; with
        // weeks starting on Monday (1) it is (3 - 1 + 7) % 7 = 2. Without the added 7 the first
        // case would give -4 and a day in the future. Index 3 then goes one more whole week back.
        day = today.addDays(-back);
        if (index == 3)
            day = day.addDays(-7);
        break;
    }
    case 4: day = QDate(today.year(), today.month(), 1); break;
    // Steps back from the first of the month, so the month's length plays no part: 31 March gives
    // 1 March, then 1 February. In January the year goes back too.
    case 5: day = QDate(today.year(), today.month(), 1).addMonths(-1); break;
    default: return {};
    }
    // The first moment of the day in local time, which is not 00:00 where a clock change skips
    // midnight.
    return day.startOfDay();
}

namespace {
// Bytes that show as themselves: printable ASCII. Most names are, and for them the shown name, the
// decoded name and the bytes read alike, so the tests below need no decoding.
bool isPrintableAscii(QByteArrayView bytes)
{
    // An empty range passes, which is why the callers check for an empty name themselves.
    for (const char c : bytes)
        if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            return false;
    return true;
}
} // namespace

// Every filled-in field must hold, and blank ones are skipped. With no name criteria at all the
// answer is false, so an empty page selects nothing rather than everything.
bool ZKSelectionPanelModel::matchesName(const ZKFileDescPtr &desc) const
{
    if (!desc || !hasNameCriteria())
        return false;
    // The extension never takes part in the name test.
    const QByteArray raw = desc->nativeName();
    const bool plain = !raw.isEmpty() && isPrintableAscii(raw);
    QString name = plain ? QString::fromLatin1(raw) : desc->displayName();
    const QString extension = plain ? ZKPathUtilities::pathExtension(name) : desc->extension();
    // The extra 1 is the dot: "report.pdf" loses four characters and is tested as "report", so
    // "ends with pdf" does not find it. The size check keeps a name that is nothing but a dot and
    // an extension whole, and a shown name that does not end in the extension is left uncut.
    if (!extension.isEmpty() && name.endsWith(QLatin1Char('.') + extension) && name.size() > extension.size() + 1)
        name.chop(extension.size() + 1);
    const Qt::CaseSensitivity cs = nameIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (!nameContains.isEmpty() && !name.contains(nameContains, cs))
        return false;
    if (!nameStartsWith.isEmpty() && !name.startsWith(nameStartsWith, cs))
        return false;
    if (!nameEndsWith.isEmpty() && !name.endsWith(nameEndsWith, cs))
        return false;
    return true;
}

// Lets the user type "gz" or ".gz". Only one dot is dropped, and a lone "." becomes empty, which
// counts as no criterion.
QString ZKSelectionPanelModel::extensionCriterion() const
{
    return extensionText.startsWith(QLatin1Char('.')) ? extensionText.mid(1) : extensionText;
}

bool ZKSelectionPanelModel::matchesExtension(const ZKFileDescPtr &desc) const
{
    const QString wanted = extensionCriterion();
    if (!desc || wanted.isEmpty())
        return false;
    const Qt::CaseSensitivity cs = extensionIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QByteArray raw = desc->nativeName();
    if (!raw.isEmpty() && isPrintableAscii(raw)) {
        // The same rule as the decoded name's extension: after the last ".", which neither starts
        // nor ends the name.
        const qsizetype dot = raw.lastIndexOf('.');
        // Refuses "README" (-1), ".profile" (0) and "name." (last place). Since only the part
        // after the last dot is compared, "a.tar.gz" answers to "gz" and never to "tar.gz".
        if (dot <= 0 || dot == raw.size() - 1)
            return false;
        return QString::compare(QLatin1StringView(QByteArrayView(raw).sliced(dot + 1)), wanted, cs) == 0;
    }
    const QString extension = desc->extension();
    return !extension.isEmpty() && extension.compare(wanted, cs) == 0;
}

bool ZKSelectionPanelModel::matchesLabels(const ZKFileDescPtr &desc) const
{
    // Files on this system carry no type or creator codes: labels alone decide.
    if (!desc || selectedLabels.isEmpty())
        return false;
    // One shared label is enough; the item need not carry all the selected ones.
    for (int label : desc->displayLabels())
        if (selectedLabels.contains(label))
            return true;
    return false;
}

// Either date is enough: with both enabled, an old file modified today passes on its modification
// date alone. The bounds are inclusive. A bound or an item date that is invalid makes that half
// fail without deciding the other.
bool ZKSelectionPanelModel::matchesDates(const ZKFileDescPtr &desc, const QDateTime &modifiedSince, const QDateTime &createdSince) const
{
    if (!desc)
        return false;
    if (modificationDateEnabled && modifiedSince.isValid()) {
        const QDateTime m = desc->modificationDate();
        if (m.isValid() && m >= modifiedSince)
            return true;
    }
    if (creationDateEnabled && createdSince.isValid()) {
        const QDateTime c = desc->creationDate();
        if (c.isValid() && c >= createdSince)
            return true;
    }
    return false;
}

// One matching kind is enough. Files and folders are tried first because they can settle the
// answer before any type lookup, which may have to read the item's content.
bool ZKSelectionPanelModel::matchesKinds(const ZKFileDescPtr &desc, quint32 kinds)
{
    if (!desc || !kinds)
        return false;
    if ((kinds & kKindFiles) && desc->isFile() && !desc->isDirectory())
        return true;
    if ((kinds & kKindFolders) && desc->isDirectory())
        return true;
    const quint32 byType = kKindRTFs | kKindPDFs | kKindAudio | kKindMovies | kKindImages | kKindText;
    // Stays invalid for directories and when no type-based kind is asked for. An invalid type has
    // an empty name and inherits nothing, so the type tests below simply fail.
    QMimeType type;
    if ((kinds & byType) && !desc->isDirectory()) {
        // The name first; the content only for items the name says nothing about.
        static thread_local QMimeDatabase db;
        type = db.mimeTypeForFile(desc->name(), QMimeDatabase::MatchExtension);
        if (type.isDefault())
            type = desc->mimeTypeByContent();
    }
    if ((kinds & kKindRTFs) && type.inherits(QStringLiteral("text/rtf")))
        return true;
    if ((kinds & kKindPDFs) && type.inherits(QStringLiteral("application/pdf")))
        return true;
    if ((kinds & kKindAudio) && type.name().startsWith(QLatin1String("audio/")))
        return true;
    if ((kinds & kKindMovies) && type.name().startsWith(QLatin1String("video/")))
        return true;
    if ((kinds & kKindApplications) && desc->isApplication())
        return true;
    if ((kinds & kKindImages) && type.name().startsWith(QLatin1String("image/")))
        return true;
    if ((kinds & kKindPackages) && desc->isPackage())
        return true;
    if ((kinds & kKindSymbolicLinks) && desc->isSymbolicLink())
        return true;
    // Aliases are the symbolic links of this system.
    if ((kinds & kKindAliases) && desc->isSymbolicLink())
        return true;
    // Inheritance takes in more than plain text files: C source, text/x-csrc, is a kind of
    // text/plain and counts as text.
    if ((kinds & kKindText) && type.inherits(QStringLiteral("text/plain")))
        return true;
    return false;
}

// ---- Matcher ------------------------------------------------------------------------------------

namespace {
// Tells whether toLatin1() keeps the text intact and byte folding suffices. Blank text passes, so
// an unused field does not force the slower test.
bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

inline char lowerAscii(char c)
{
    // The subtraction wraps as an unsigned byte, so one comparison covers both ends of the range:
    // 'G' gives 6 and is lowered, '@' gives 255 and 'a' gives 32, and both stay as they are.
    return uchar(c - 'A') < 26u ? char(c + ('a' - 'A')) : c;
}

// Whether `text` at `at` holds `needle` (already lowered when `fold`).
inline bool equalAt(QByteArrayView text, qsizetype at, const QByteArray &needle, bool fold)
{
    // Does no bounds check: the caller must make sure that `at` plus the needle's size lies within
    // the text. Only the text is folded here, so a needle with capitals would never match when
    // `fold` is set.
    const char *t = text.data() + at;
    const char *n = needle.constData();
    const qsizetype size = needle.size();
    if (!fold)
        return std::memcmp(t, n, size_t(size)) == 0;
    for (qsizetype i = 0; i < size; ++i)
        if (lowerAscii(t[i]) != n[i])
            return false;
    return true;
}

bool containsAt(QByteArrayView text, const QByteArray &needle, bool fold)
{
    // Negative when the needle is longer than the text, and the loop then never starts. For 4
    // bytes and a needle of 2 it is 2, the last place where the needle still fits.
    const qsizetype last = text.size() - needle.size();
    for (qsizetype at = 0; at <= last; ++at)
        if (equalAt(text, at, needle, fold))
            return true;
    return false;
}

// The last place of `c` in `bytes`, -1 when none.
inline qsizetype lastIndex(QByteArrayView bytes, char c)
{
    const void *at = bytes.isEmpty() ? nullptr : ::memrchr(bytes.data(), c, size_t(bytes.size()));
    return at ? static_cast<const char *>(at) - bytes.data() : -1;
}

// The item's name as its path's last bytes, without a copy; empty for the computer.
QByteArrayView lastComponentView(const ZKFileDesc &desc)
{
    // In "/a/b.txt" the last slash is at 2, so the view starts at 3. Without a slash, -1 + 1 keeps
    // the whole path; for "/" nothing remains, and the callers go to the model's test. The view
    // borrows the path's bytes and must not outlive them.
    const QByteArrayView path(desc.nativePath());
    return path.sliced(lastIndex(path, '/') + 1);
}
} // namespace

ZKSelectionPanelModel::Matcher::Matcher(const ZKSelectionPanelModel &model, int page, const QDateTime &modifiedSince,
                                        const QDateTime &createdSince)
    : m_model(model), m_modifiedSince(modifiedSince), m_createdSince(createdSince)
{
    // Reads m_ignoreCase when called, so each page sets that flag first. It must get ASCII text
    // only, as toLatin1() loses characters outside Latin-1.
    const auto prepared = [this](const QString &text) {
        QByteArray bytes = text.toLatin1();
        if (m_ignoreCase)
            for (char &c : bytes)
                c = lowerAscii(c);
        return bytes;
    };
    switch (page) {
    case kNamePage:
        if (!model.hasNameCriteria())
            return;
        m_ignoreCase = model.nameIgnoreCase;
        // One non-ASCII field sends every name to the model's test, even plain ones. They cannot
        // just be refused: Unicode folding can turn such a character into an ASCII letter, as it
        // does the Kelvin sign into "k".
        m_asciiCriteria = isAscii(model.nameContains) && isAscii(model.nameStartsWith) && isAscii(model.nameEndsWith);
        if (m_asciiCriteria) {
            m_contains = prepared(model.nameContains);
            m_startsWith = prepared(model.nameStartsWith);
            m_endsWith = prepared(model.nameEndsWith);
        }
        break;
    case kExtensionPage: {
        const QString wanted = model.extensionCriterion();
        if (wanted.isEmpty())
            return;
        m_ignoreCase = model.extensionIgnoreCase;
        m_asciiCriteria = isAscii(wanted);
        if (m_asciiCriteria)
            m_extension = prepared(wanted);
        break;
    }
    case kDatePage:
        // An enabled date with an invalid bound is treated as switched off, as in the model's
        // test. The bounds become milliseconds once, so that testing an item is a comparison of
        // integers.
        m_modified = model.modificationDateEnabled && modifiedSince.isValid();
        m_created = model.creationDateEnabled && createdSince.isValid();
        if (!m_modified && !m_created)
            return;
        m_modifiedSinceMs = m_modified ? modifiedSince.toMSecsSinceEpoch() : 0;
        m_createdSinceMs = m_created ? createdSince.toMSecsSinceEpoch() : 0;
        break;
    default:
        return;
    }
    // Set last: a page without usable criteria, or one not handled here, has returned before and
    // leaves m_page at its initial value.
    m_page = page;
}

bool ZKSelectionPanelModel::Matcher::operator()(const ZKFileDescPtr &desc) const
{
    // Makes a pass for this one item. A loop over many items can make one pass and hand it to the
    // overload below.
    const ZKFileAttrsPass pass(ZKFileAttrsPass::kBrief);
    return (*this)(desc, pass);
}

bool ZKSelectionPanelModel::Matcher::operator()(const ZKFileDescPtr &desc, const ZKFileAttrsPass &pass) const
{
    if (!desc)
        return false;
    switch (m_page) {
    case kNamePage: return matchesName(desc);
    case kExtensionPage: return matchesExtension(desc);
    case kDatePage: return matchesDates(*desc, pass);
    default: return false;
    }
}

// Only a hint to the processor, with no effect on any answer; it pays when called some items ahead
// of the test. It fetches what the test reads first: the path's bytes, or for dates the
// attributes, if attrsIfLoaded() has them.
void ZKSelectionPanelModel::Matcher::prefetch(const ZKFileDesc &desc, const ZKFileAttrsPass &pass) const
{
    if (m_page != kDatePage)
        __builtin_prefetch(desc.nativePath().constData());
    else if (const ZKFileAttrs *attrs = desc.attrsIfLoaded(pass))
        __builtin_prefetch(attrs);
}

bool ZKSelectionPanelModel::Matcher::matchesName(const ZKFileDescPtr &desc) const
{
    const QByteArrayView raw = lastComponentView(*desc);
    if (!m_asciiCriteria || raw.isEmpty() || !isPrintableAscii(raw))
        return m_model.matchesName(desc);
    // The extension never takes part: the name ends before the last "." that neither starts nor
    // ends it.
    QByteArrayView name = raw;
    // For "report.final.pdf" the dot is at 12 and "report.final" remains; ".profile" and "name."
    // stay whole.
    const qsizetype dot = lastIndex(raw, '.');
    if (dot > 0 && dot < raw.size() - 1)
        name = raw.first(dot);
    // The size checks give equalAt() the bounds it needs. Start and end cost one comparison each,
    // so they come before the search through the whole name.
    if (!m_startsWith.isEmpty() && (name.size() < m_startsWith.size() || !equalAt(name, 0, m_startsWith, m_ignoreCase)))
        return false;
    if (!m_endsWith.isEmpty()
        && (name.size() < m_endsWith.size() || !equalAt(name, name.size() - m_endsWith.size(), m_endsWith, m_ignoreCase)))
        return false;
    if (!m_contains.isEmpty() && !containsAt(name, m_contains, m_ignoreCase))
        return false;
    return true;
}

bool ZKSelectionPanelModel::Matcher::matchesExtension(const ZKFileDescPtr &desc) const
{
    const QByteArrayView raw = lastComponentView(*desc);
    if (!m_asciiCriteria || raw.isEmpty() || !isPrintableAscii(raw))
        return m_model.matchesExtension(desc);
    const qsizetype dot = lastIndex(raw, '.');
    if (dot <= 0 || dot == raw.size() - 1)
        return false;
    const QByteArrayView extension = raw.sliced(dot + 1);
    // The equal size is both part of the test, so "jpg" does not match "jpgx", and the bound
    // equalAt() relies on.
    return extension.size() == m_extension.size() && equalAt(extension, 0, m_extension, m_ignoreCase);
}

bool ZKSelectionPanelModel::Matcher::matchesDates(const ZKFileDesc &desc, const ZKFileAttrsPass &pass) const
{
    // Answered before the attributes are asked for.
    if (desc.isComputer())
        return false;
    // The same whole milliseconds the item's dates give.
    const ZKFileAttrs *attrs = desc.attrs(pass);
    if (attrs->error != 0)
        return false;
    // Division drops the part below a millisecond: 2999999 ns counts as 2 ms, which meets a bound
    // of 2 but not of 3.
    if (m_modified && attrs->mtimeNs / 1000000 >= m_modifiedSinceMs)
        return true;
    // A negative btimeNs is taken as no creation date. Without the check such an item could pass
    // when the bound lies before 1970.
    if (m_created && attrs->btimeNs >= 0 && attrs->btimeNs / 1000000 >= m_createdSinceMs)
        return true;
    return false;
}
