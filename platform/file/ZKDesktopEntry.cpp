/*
 * Parses desktop entry files, answers questions about their values and turns their Exec line into
 * argument lists. parse checks the whole text and stores raw values by group; escapes are undone
 * only when a getter asks, because lists and plain strings treat them differently. Exec passes
 * through two layers: value undoes the general escapes, then splitExec handles quotes and field
 * codes. execArguments, fileCode and commandLines each run splitExec anew, so they agree on what a
 * valid Exec is. Lookups by id and by path follow the folder order of applicationDirectories.
 */
#include "ZKDesktopEntry.h"

#include "ZKDefaultDirectory.h"
#include "ZKLog.h"
#include "ZKPathUtilities.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <unistd.h>

namespace {

// Longer lines are junk: a real entry never needs them, and the parser would hold them whole.
constexpr qsizetype kMaxLineBytes = 64 * 1024;
// Larger files are not desktop entries.
constexpr qsizetype kMaxFileBytes = 4 * 1024 * 1024;

const QString kMain = QStringLiteral("Desktop Entry");

// The ranges are ASCII only; QChar's own letter tests would also admit letters of other scripts,
// which keys may not use.
bool validKeyChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
}

// The general escapes of string values: \s \n \t \r \\. With `keepSemicolon`, "\;" stays for the
// list splitter.
QString unescape(const QString &raw, bool keepSemicolon)
{
    if (!raw.contains(u'\\'))
        return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw[++i];
        switch (n.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += keepSemicolon ? QStringLiteral("\\\\") : QStringLiteral("\\"); break;
        case ';': out += keepSemicolon ? QStringLiteral("\\;") : QStringLiteral(";"); break;
        // Unknown escapes keep their backslash, so Exec's own quoting escapes, such as \$, still
        // reach splitExec when written with one backslash.
        default: out += c; out += n; break;
        }
    }
    return out;
}

QStringList splitList(const QString &raw)
{
    QStringList out;
    QString cur;
    const QString s = unescape(raw, true);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u';' || s[i + 1] == u'\\')) {
            cur += s[++i];
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // A closing semicolon adds no item: "a;b;" and "a;b" both give two, while "a;;b" keeps the
    // empty one in the middle.
    if (!cur.isEmpty())
        out << cur;
    return out;
}

// The locale of messages as "lang_COUNTRY@MODIFIER" (encoding dropped).
QString messagesLocale()
{
    // The first variable that is not empty decides. "de_DE.UTF-8@euro" becomes "de_DE@euro"; the
    // modifier is cut off first because it stands behind the encoding, which is dropped.
    for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString v = qEnvironmentVariable(var);
        if (v.isEmpty())
            continue;
        const qsizetype at = v.indexOf(u'@');
        QString modifier = at >= 0 ? v.mid(at) : QString();
        if (at >= 0)
            v.truncate(at);
        const qsizetype dot = v.indexOf(u'.');
        if (dot >= 0)
            v.truncate(dot);
        // "C.UTF-8" also ends up here after the cut. An empty locale makes localeKeys offer just
        // the plain key.
        if (v == u"C" || v == u"POSIX")
            return {};
        return v + modifier;
    }
    return QLocale::system().name();
}

// Keys to try for a localized value, most specific first, the plain key last.
QStringList localeKeys(const QString &key, const QString &locale)
{
    // For Name and "de_AT@euro" the order is Name[de_AT@euro], Name[de_AT], Name[de@euro],
    // Name[de], Name.
    QStringList out;
    if (!locale.isEmpty()) {
        QString lang = locale, country, modifier;
        if (const qsizetype at = lang.indexOf(u'@'); at >= 0) {
            modifier = lang.mid(at + 1);
            lang.truncate(at);
        }
        if (const qsizetype us = lang.indexOf(u'_'); us >= 0) {
            country = lang.mid(us + 1);
            lang.truncate(us);
        }
        auto add = [&](const QString &l) { out << key + u'[' + l + u']'; };
        if (!country.isEmpty() && !modifier.isEmpty())
            add(lang + u'_' + country + u'@' + modifier);
        if (!country.isEmpty())
            add(lang + u'_' + country);
        if (!modifier.isEmpty())
            add(lang + u'@' + modifier);
        add(lang);
    }
    out << key;
    return out;
}

// Shell single quoting, as GLib quotes an expansion inside a quoted argument.
QByteArray shellQuote(const QByteArray &s)
{
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. Empty input gives ''.
    QByteArray out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// commandLines uses this to leave out other targets for %f and %F, which expand to paths.
bool isLocalTarget(const QByteArray &t) { return t.startsWith('/') || t.startsWith("file://"); }

QByteArray targetAsPath(const QByteArray &t)
{
    if (t.startsWith('/'))
        return t;
    if (t.startsWith("file://")) {
        QByteArray rest = t.mid(7);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return {};
        return QByteArray::fromPercentEncoding(rest.mid(slash));
    }
    return {};
}

// Absolute paths are converted; anything else is taken to be a URI already and passes unchanged.
QByteArray targetAsURI(const QByteArray &t)
{
    return t.startsWith('/') ? ZKPathUtilities::fileURIForPath(t) : t;
}

// One piece of a split Exec argument: literal text, or a field code, with whether it stood inside
// double quotes.
struct Piece {
    QString text;     // literal text, or the code letter
    bool isCode = false;
    // Decides in commandLines whether an expansion is quoted for the shell, so text inside and
    // outside quotes is kept in separate pieces.
    bool quoted = false;
};
using Argument = QList<Piece>;

} // namespace

struct ZKDesktopEntry::Private {
    // Raw values (escapes still in place), per group, in file order of the groups.
    QStringList groupOrder;
    // A key keeps its locale suffix, so Name and Name[de] are separate entries.
    QHash<QString, QHash<QString, QString>> groups;
};

ZKDesktopEntry::ZKDesktopEntry(std::unique_ptr<Private> p) : d(std::move(p)) {}
// Defined here because unique_ptr can delete Private only where the struct is complete.
ZKDesktopEntry::~ZKDesktopEntry() = default;

ZKDesktopEntryPtr ZKDesktopEntry::read(const QString &path, const QString &desktopId)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ZKLog("ZKDesktopEntry", "read:", QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return nullptr;
    }
    // The size is checked before readAll, so that an oversized file is not loaded first.
    if (f.size() > kMaxFileBytes) {
        ZKLog("ZKDesktopEntry", "read:", QStringLiteral("%1 is too large to be a desktop entry").arg(path));
        return nullptr;
    }
    return parse(f.readAll(), path, desktopId);
}

// Goes over the bytes once, line by line. The first fault rejects the whole entry with a log line
// and a null result. Required keys are checked after the loop, since the keys of a group may stand
// in any order.
ZKDesktopEntryPtr ZKDesktopEntry::parse(const QByteArray &data, const QString &path, const QString &desktopId)
{
    auto reject = [&](const QString &why) -> ZKDesktopEntryPtr {
        ZKLog("ZKDesktopEntry", "parse:", QStringLiteral("skipping %1: %2").arg(path, why));
        return nullptr;
    };
    if (data.contains('\0'))
        return reject(QStringLiteral("not a text file"));
    if (!ZKPathUtilities::isUtf8(data))
        return reject(QStringLiteral("not UTF-8"));
    auto p = std::make_unique<Private>();
    QHash<QString, QString> *group = nullptr;
    qsizetype pos = 0;
    int lineNo = 0;
    while (pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0)
            end = data.size();
        ++lineNo;
        if (end - pos > kMaxLineBytes)
            return reject(QStringLiteral("line %1 is too long").arg(lineNo));
        QByteArrayView line(data.constData() + pos, end - pos);
        pos = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.front() == '#')
            continue;
        if (trimmed.front() == '[') {
            if (trimmed.back() != ']')
                return reject(QStringLiteral("bad group header on line %1").arg(lineNo));
            const QString name = QString::fromUtf8(trimmed.sliced(1, trimmed.size() - 2));
            if (name.isEmpty() || name.contains(u'[') || name.contains(u']'))
                return reject(QStringLiteral("bad group header on line %1").arg(lineNo));
            if (p->groups.contains(name))
                return reject(QStringLiteral("group %1 appears twice").arg(name));
            if (p->groupOrder.isEmpty() && name != kMain)
                return reject(QStringLiteral("the first group is not [Desktop Entry]"));
            p->groupOrder << name;
            // The pointer holds only until the next insertion into groups, which may move the
            // values. It is set anew at each header, the one place in this loop that inserts a
            // group.
            group = &p->groups[name];
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // An equals sign at position 0 means there is no key, and a key line before the first
        // header has no group to go into.
        if (eq <= 0 || !group)
            return reject(QStringLiteral("line %1 is neither a group, a key nor a comment").arg(lineNo));
        // Keys: A-Za-z0-9- with an optional [locale].
        const QByteArrayView keyBytes = line.first(eq).trimmed();
        const qsizetype br = keyBytes.indexOf('[');
        const QByteArrayView base = br >= 0 ? keyBytes.first(br) : keyBytes;
        // The last test refuses an empty locale: in "Name[]" the bracket is at 4, and 4 + 2
        // reaches the size 6; "Name[d]" has size 7 and passes.
        if (base.isEmpty() || !std::all_of(base.begin(), base.end(), [](char c) { return validKeyChar(QLatin1Char(c)); })
            || (br >= 0 && (keyBytes.back() != ']' || br + 2 >= keyBytes.size())))
            return reject(QStringLiteral("bad key on line %1").arg(lineNo));
        const QString key = QString::fromUtf8(keyBytes);
        // Only blanks after the equals sign are skipped; trailing ones stay part of the value, and
        // boolValue trims them itself.
        qsizetype lead = eq + 1;
        while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t'))
            ++lead;
        if (group->contains(key))
            return reject(QStringLiteral("key %1 appears twice").arg(key));
        group->insert(key, QString::fromUtf8(line.sliced(lead)));
    }
    if (!p->groups.contains(kMain))
        return reject(QStringLiteral("no [Desktop Entry] group"));
    const auto &main = p->groups[kMain];
    const QString typeText = main.value(QStringLiteral("Type"));
    // A Type that is not recognised is kept as Unknown; a missing or empty one is refused below.
    Type type = Type::Unknown;
    if (typeText == u"Application")
        type = Type::Application;
    else if (typeText == u"Link")
        type = Type::Link;
    else if (typeText == u"Directory")
        type = Type::Directory;
    if (typeText.isEmpty())
        return reject(QStringLiteral("no Type"));
    if (!main.contains(QStringLiteral("Name")))
        return reject(QStringLiteral("no Name"));
    if (type == Type::Link && !main.contains(QStringLiteral("URL")))
        return reject(QStringLiteral("a Link without URL"));
    auto entry = std::make_shared<ZKDesktopEntry>(std::move(p));
    entry->m_path = path;
    entry->m_desktopId = desktopId;
    entry->m_type = type;
    // A Hidden entry is accepted without a valid Exec, since isUsableApplication turns it down
    // anyway, and a D-Bus activatable one can do without it. With no list to fill, execArguments
    // only checks the line and sets why.
    if (type == Type::Application && !entry->boolValue(QStringLiteral("Hidden"))) {
        QString why;
        if (!entry->dbusActivatable() && !entry->execArguments(nullptr, &why))
            return reject(why);
    }
    return entry;
}

QStringList ZKDesktopEntry::applicationDirectories()
{
    QStringList out;
    for (const ZKFileDescPtr &d : ZKDefaultDirectory::applicationDirectories())
        out << d->path();
    return out;
}

QString ZKDesktopEntry::desktopIdForPath(const QString &path)
{
    for (const QString &dir : applicationDirectories()) {
        // The slash test stops "/usr/share/applications-old/x.desktop" from matching
        // "/usr/share/applications", and the size test refuses the bare folder. Below that folder,
        // "kde/foo.desktop" gives the id "kde-foo.desktop".
        if (path.size() > dir.size() + 1 && path.startsWith(dir) && path[dir.size()] == u'/')
            return path.mid(dir.size() + 1).replace(u'/', u'-');
    }
    return {};
}

ZKDesktopEntryPtr ZKDesktopEntry::entryWithId(const QString &desktopId)
{
    // The id is joined to a folder path below, where ".." could climb out of the application
    // folders.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1String("..")) || desktopId.startsWith(u'/'))
        return nullptr;
    // "a-b-c.desktop" may live at a-b-c.desktop, a/b-c.desktop, a-b/c.desktop or a/b/c.desktop.
    QStringList candidates{desktopId};
    const QStringList parts = desktopId.split(u'-');
    // Each bit of mask turns one dash into a slash: for "a-b-c.desktop", 1 gives a/b-c.desktop, 2
    // gives a-b/c.desktop and 3 gives a/b/c.desktop. Only the first six dashes vary, which caps
    // the list at 64 names; later dashes stay dashes.
    for (int mask = 1; mask < (1 << std::min<qsizetype>(parts.size() - 1, 6)); ++mask) {
        QString c = parts[0];
        for (qsizetype i = 1; i < parts.size(); ++i)
            c += ((mask >> (i - 1)) & 1 ? u'/' : u'-') + parts[i];
        candidates << c;
    }
    // Folders are the outer loop, so a match in an earlier folder beats each spelling in a later
    // one. The first file that exists decides: if it does not parse, the result is null and the
    // search ends.
    for (const QString &dir : applicationDirectories()) {
        for (const QString &rel : candidates) {
            const QString path = dir + u'/' + rel;
            if (QFileInfo::exists(path))
                return read(path, desktopId);
        }
    }
    return nullptr;
}

QStringList ZKDesktopEntry::currentDesktops()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
}

// ---- Values --------------------------------------------------------------------------------------

bool ZKDesktopEntry::hasKey(const QString &key, const QString &group) const
{
    const auto g = d->groups.constFind(group);
    return g != d->groups.cend() && g->contains(key);
}

QString ZKDesktopEntry::value(const QString &key, const QString &group) const
{
    const auto g = d->groups.constFind(group);
    if (g == d->groups.cend())
        return {};
    // A missing key gives an empty string, just as an empty value does; hasKey tells the two
    // apart.
    return unescape(g->value(key), false);
}

QString ZKDesktopEntry::localizedValue(const QString &key, const QString &group) const
{
    // Worked out once per process, so later changes to the locale variables have no effect here.
    static const QString locale = messagesLocale();
    return localizedValue(key, locale, group);
}

QString ZKDesktopEntry::localizedValue(const QString &key, const QString &locale, const QString &group) const
{
    const auto g = d->groups.constFind(group);
    if (g == d->groups.cend())
        return {};
    // A key that is present but empty ends the search too: an empty Name[de] hides Name.
    for (const QString &k : localeKeys(key, locale)) {
        const auto it = g->constFind(k);
        if (it != g->cend())
            return unescape(*it, false);
    }
    return {};
}

QStringList ZKDesktopEntry::listValue(const QString &key, const QString &group) const
{
    const auto g = d->groups.constFind(group);
    if (g == d->groups.cend())
        return {};
    // splitList needs the raw text. Going through value would already have turned "\;" into a
    // plain separator.
    return splitList(g->value(key));
}

QStringList ZKDesktopEntry::localizedListValue(const QString &key, const QString &group) const
{
    static const QString locale = messagesLocale();
    const auto g = d->groups.constFind(group);
    if (g == d->groups.cend())
        return {};
    for (const QString &k : localeKeys(key, locale)) {
        const auto it = g->constFind(k);
        if (it != g->cend())
            return splitList(*it);
    }
    return {};
}

bool ZKDesktopEntry::boolValue(const QString &key, const QString &group) const
{
    // "1" is accepted beside "true"; anything else, "True" included, is false, and so is a missing
    // key.
    const QString v = value(key, group).trimmed();
    return v == u"true" || v == u"1";
}

QStringList ZKDesktopEntry::groups() const { return d->groupOrder; }

QString ZKDesktopEntry::name() const { return localizedValue(QStringLiteral("Name")); }
QString ZKDesktopEntry::genericName() const { return localizedValue(QStringLiteral("GenericName")); }
QString ZKDesktopEntry::comment() const { return localizedValue(QStringLiteral("Comment")); }
QString ZKDesktopEntry::iconName() const { return localizedValue(QStringLiteral("Icon")); }
QStringList ZKDesktopEntry::categories() const { return listValue(QStringLiteral("Categories")); }
QStringList ZKDesktopEntry::mimeTypes() const { return listValue(QStringLiteral("MimeType")); }
QStringList ZKDesktopEntry::keywords() const { return localizedListValue(QStringLiteral("Keywords")); }
QStringList ZKDesktopEntry::actions() const { return listValue(QStringLiteral("Actions")); }
QStringList ZKDesktopEntry::implements() const { return listValue(QStringLiteral("Implements")); }
QStringList ZKDesktopEntry::onlyShowIn() const { return listValue(QStringLiteral("OnlyShowIn")); }
QStringList ZKDesktopEntry::notShowIn() const { return listValue(QStringLiteral("NotShowIn")); }
QString ZKDesktopEntry::exec() const { return value(QStringLiteral("Exec")); }
QString ZKDesktopEntry::tryExec() const { return value(QStringLiteral("TryExec")); }
QString ZKDesktopEntry::workingDirectory() const { return value(QStringLiteral("Path")); }
QString ZKDesktopEntry::url() const { return value(QStringLiteral("URL")); }
QString ZKDesktopEntry::startupWMClass() const { return value(QStringLiteral("StartupWMClass")); }
QString ZKDesktopEntry::version() const { return value(QStringLiteral("Version")); }
bool ZKDesktopEntry::terminal() const { return boolValue(QStringLiteral("Terminal")); }
bool ZKDesktopEntry::noDisplay() const { return boolValue(QStringLiteral("NoDisplay")); }
bool ZKDesktopEntry::hidden() const { return boolValue(QStringLiteral("Hidden")); }
bool ZKDesktopEntry::dbusActivatable() const { return boolValue(QStringLiteral("DBusActivatable")); }
bool ZKDesktopEntry::startupNotify() const { return boolValue(QStringLiteral("StartupNotify")); }
bool ZKDesktopEntry::prefersNonDefaultGPU() const { return boolValue(QStringLiteral("PrefersNonDefaultGPU")); }
bool ZKDesktopEntry::singleMainWindow() const { return boolValue(QStringLiteral("SingleMainWindow")); }

// ---- Visibility -----------------------------------------------------------------------------------

bool ZKDesktopEntry::shownInCurrentDesktop() const
{
    const QStringList desktops = currentDesktops();
    const QStringList only = onlyShowIn();
    const QStringList not_ = notShowIn();
    // The first desktop named in either list decides, and NotShowIn goes first for each desktop.
    // With "ubuntu:GNOME" and OnlyShowIn=GNOME, ubuntu decides nothing and GNOME answers true.
    for (const QString &dt : desktops) {
        if (not_.contains(dt))
            return false;
        if (only.contains(dt))
            return true;
    }
    // No current desktop was named: the entry is shown unless OnlyShowIn reserves it for others.
    return only.isEmpty();
}

bool ZKDesktopEntry::tryExecFound() const
{
    const QString t = tryExec();
    // An entry without TryExec sets no condition, so it passes.
    if (t.isEmpty())
        return true;
    if (t.startsWith(u'/'))
        return ::access(QFile::encodeName(t).constData(), X_OK) == 0;
    return !QStandardPaths::findExecutable(t).isEmpty();
}

bool ZKDesktopEntry::isUsableApplication(QHash<QString, bool> *programsFound) const
{
    if (!isApplication() || hidden())
        return false;
    QStringList args;
    // Without a valid Exec the entry can be started only over D-Bus, so there is no program to
    // look for.
    if (!execArguments(&args))
        return dbusActivatable() && tryExecFound();
    // The program itself must be there, as other desktops check it.
    const QString program = args.value(0);
    auto find = [&] {
        return program.startsWith(u'/') ? ::access(QFile::encodeName(program).constData(), X_OK) == 0
                                        : !QStandardPaths::findExecutable(program).isEmpty();
    };
    bool found;
    // The optional map lets a caller that checks many entries look up each program once. Negative
    // answers are kept as well, so a program installed later is not noticed while the same map is
    // in use. TryExec is checked afresh each time.
    if (!programsFound) {
        found = find();
    } else if (const auto it = programsFound->constFind(program); it != programsFound->cend()) {
        found = *it;
    } else {
        found = find();
        programsFound->insert(program, found);
    }
    return found && tryExecFound();
}

bool ZKDesktopEntry::isListedApplication() const
{
    return isUsableApplication() && !noDisplay() && shownInCurrentDesktop();
}

// ---- Exec -----------------------------------------------------------------------------------------

namespace {

// Splits an unescaped Exec value into arguments made of literal and code pieces.
bool splitExec(const QString &exec, QList<Argument> *out, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // inWord says that an argument has begun, inQuotes that a double quote is open, and cur
    // collects the pieces of the argument. a"b c"%f becomes one argument of three pieces: the text
    // a, the quoted text b c and the code f.
    QList<Argument> args;
    Argument cur;
    bool inWord = false;
    bool inQuotes = false;
    auto addText = [&](QChar c) {
        if (!cur.isEmpty() && !cur.last().isCode && cur.last().quoted == inQuotes)
            cur.last().text += c;
        else
            cur.append(Piece{QString(c), false, inQuotes});
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\') {
                if (i + 1 >= exec.size())
                    return fail(QStringLiteral("Exec ends inside a quoted argument"));
                const QChar n = exec[++i];
                // Only these four characters may be escaped inside double quotes. The file's
                // general escapes are already undone here: "\\$5" in the file arrives as "\$5" and
                // yields $5.
                if (n != u'"' && n != u'`' && n != u'$' && n != u'\\')
                    return fail(QStringLiteral("Exec has a bad escape \"\\%1\" in a quoted argument").arg(n));
                addText(n);
            } else if (c == u'%') {
                if (i + 1 >= exec.size())
                    return fail(QStringLiteral("Exec ends with \"%\""));
                const QChar n = exec[++i];
                if (n == u'%')
                    addText(n);
                else
                    cur.append(Piece{QString(n), true, true});
            } else {
                addText(c);
            }
            continue;
        }
        // Blanks separate arguments only outside quotes, and a run of them makes no empty argument
        // because inWord is off after the first.
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord) {
                args << cur;
                cur.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == u'"') {
            inQuotes = true;
            if (cur.isEmpty())
                cur.append(Piece{QString(), false, true});   // "" is an empty argument
        } else if (c == u'\\') {
            // Outside quotes a backslash takes the next character literally (as a shell would).
            if (i + 1 >= exec.size())
                return fail(QStringLiteral("Exec ends with a backslash"));
            addText(exec[++i]);
        } else if (c == u'%') {
            if (i + 1 >= exec.size())
                return fail(QStringLiteral("Exec ends with \"%\""));
            const QChar n = exec[++i];
            if (n == u'%')
                addText(n);
            else
                cur.append(Piece{QString(n), true, false});
        } else {
            addText(c);
        }
    }
    if (inQuotes)
        return fail(QStringLiteral("Exec has an unterminated quoted argument"));
    if (inWord)
        args << cur;
    // Check the codes.
    int fileCodes = 0;
    for (Argument &arg : args) {
        // The index moves on only past pieces that are kept; after removeAt the next piece already
        // stands at i.
        for (qsizetype i = 0; i < arg.size();) {
            Piece &p = arg[i];
            if (!p.isCode) {
                ++i;
                continue;
            }
            const char16_t code = p.text[0].unicode();
            switch (code) {
            case 'f': case 'F': case 'u': case 'U':
                // The count runs over the whole line, so "foo %f %u" fails. fileCode relies on
                // this when it stops at the first file code.
                if (++fileCodes > 1)
                    return fail(QStringLiteral("Exec has more than one file code"));
                // %F and %U can expand to several arguments, so they have to be an argument of
                // their own: "--open=%F" is refused, "--open=%f" is not.
                if ((code == 'F' || code == 'U') && arg.size() != 1)
                    return fail(QStringLiteral("Exec has %%1 inside a word").arg(p.text));
                ++i;
                break;
            case 'i': case 'c': case 'k':
                ++i;
                break;
            case 'd': case 'D': case 'n': case 'N': case 'v': case 'm':
                arg.removeAt(i);   // deprecated: dropped
                break;
            default:
                return fail(QStringLiteral("Exec has the unknown code %%1").arg(p.text));
            }
        }
    }
    // An argument that was only a deprecated code vanishes.
    args.removeIf([](const Argument &a) { return a.isEmpty(); });
    // Catches a line of blanks or dropped codes as well as one whose program is written as "".
    if (args.isEmpty() || (args[0].size() == 1 && !args[0][0].isCode && args[0][0].text.isEmpty()))
        return fail(QStringLiteral("Exec is empty"));
    if (args[0].size() == 1 && args[0][0].isCode)
        return fail(QStringLiteral("Exec starts with a field code"));
    // The caller's list is set only when the whole line is valid; on failure it stays as it was.
    if (out)
        *out = std::move(args);
    return true;
}

} // namespace

bool ZKDesktopEntry::execArguments(QStringList *arguments, QString *error) const
{
    if (!hasKey(QStringLiteral("Exec"))) {
        if (error)
            *error = QStringLiteral("no Exec");
        return false;
    }
    QList<Argument> args;
    if (!splitExec(exec(), &args, error))
        return false;
    // Codes are written back as "%f" and are not expanded, and a literal percent sign shows as a
    // single "%", so this list does not tell the two apart. The argument lists meant for running
    // come from commandLines.
    if (arguments) {
        arguments->clear();
        for (const Argument &a : args) {
            QString s;
            for (const Piece &p : a)
                s += p.isCode ? u'%' + p.text : p.text;
            *arguments << s;
        }
    }
    return true;
}

ZKDesktopEntry::FileCode ZKDesktopEntry::fileCode() const
{
    QList<Argument> args;
    if (!hasKey(QStringLiteral("Exec")) || !splitExec(exec(), &args, nullptr))
        return FileCode::None;
    // splitExec lets at most one file code through, so the first one found is the only one.
    for (const Argument &a : args) {
        for (const Piece &p : a) {
            if (!p.isCode)
                continue;
            switch (p.text[0].unicode()) {
            case 'f': return FileCode::File;
            case 'F': return FileCode::Files;
            case 'u': return FileCode::Url;
            case 'U': return FileCode::Urls;
            default: break;
            }
        }
    }
    return FileCode::None;
}

QList<QList<QByteArray>> ZKDesktopEntry::commandLines(const QList<QByteArray> &targets) const
{
    QList<Argument> args;
    if (!hasKey(QStringLiteral("Exec")) || !splitExec(exec(), &args, nullptr))
        return {};
    const FileCode code = fileCode();
    QList<QByteArray> usable;
    for (const QByteArray &t : targets) {
        // With %f or %F, targets that are neither absolute paths nor file URIs are dropped; other
        // entries keep the full list, though without a file code nothing below uses it.
        if (code == FileCode::File || code == FileCode::Files) {
            if (isLocalTarget(t))
                usable << t;
        } else {
            usable << t;
        }
    }
    // One process per target for %f and %u; one for all otherwise (an entry without a file code
    // gets no files, as other desktops do).
    QList<QList<QByteArray>> groups;
    // For /a and /b, %f gives two command lines and %F gives one. When no target is usable, the
    // other branch adds one empty group, so there is still one command line, without files.
    if ((code == FileCode::File || code == FileCode::Url) && !usable.isEmpty()) {
        for (const QByteArray &t : usable)
            groups << QList<QByteArray>{t};
    } else {
        groups << usable;
    }
    const QByteArray nameBytes = name().toUtf8();
    const QByteArray iconBytes = iconName().toUtf8();
    const QByteArray pathBytes = QFile::encodeName(m_path);
    QList<QList<QByteArray>> out;
    for (const QList<QByteArray> &group : groups) {
        QList<QByteArray> argv;
        for (const Argument &a : args) {
            // Whole-argument codes that expand to several arguments, or none.
            if (a.size() == 1 && a[0].isCode) {
                const char16_t c = a[0].text[0].unicode();
                if (c == 'F' || c == 'U') {
                    for (const QByteArray &t : group)
                        argv << (c == 'F' ? targetAsPath(t) : targetAsURI(t));
                    continue;
                }
                if (c == 'f' || c == 'u') {
                    // With no target the argument vanishes and does not become an empty string.
                    if (!group.isEmpty())
                        argv << (c == 'f' ? targetAsPath(group[0]) : targetAsURI(group[0]));
                    continue;
                }
                if (c == 'i') {
                    // The option and the icon name are two separate arguments; without an icon
                    // both are left out.
                    if (!iconBytes.isEmpty())
                        argv << QByteArrayLiteral("--icon") << iconBytes;
                    continue;
                }
                if (c == 'c') {
                    argv << nameBytes;
                    continue;
                }
                if (c == 'k') {
                    if (!pathBytes.isEmpty())
                        argv << pathBytes;
                    continue;
                }
            }
            // An argument of several pieces always yields exactly one word: "--open=%f" with /a
            // gives "--open=/a", and with no target just "--open=".
            QByteArray word;
            for (const Piece &p : a) {
                if (!p.isCode) {
                    word += p.text.toUtf8();
                    continue;
                }
                // In sh -c "cat %f" with the target "/tmp/a b", the last word becomes cat '/tmp/a
                // b', so the shell sees one file name.
                QByteArray exp;
                switch (p.text[0].unicode()) {
                case 'f': exp = group.isEmpty() ? QByteArray() : targetAsPath(group[0]); break;
                case 'u': exp = group.isEmpty() ? QByteArray() : targetAsURI(group[0]); break;
                // Inside a word the icon name stands alone, since "--icon" would need an argument
                // of its own.
                case 'i': exp = iconBytes; break;
                case 'c': exp = nameBytes; break;
                case 'k': exp = pathBytes; break;
                default: break;
                }
                // Inside double quotes the argument is usually a shell command line: the expansion
                // is quoted for the shell, so that a name never becomes a command.
                word += p.quoted ? shellQuote(exp) : exp;
            }
            argv << word;
        }
        out << argv;
    }
    return out;
}
