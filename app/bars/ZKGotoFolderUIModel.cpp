/*
 * Turns a folder and typed text into the rows of the go-to panel. setDirectory clears the state
 * and asks the cache for a listing, which comes back through listArrived into setList. There
 * prepareSearch joins the folded names into one string, and updateFilteredList searches it
 * whenever the filter changes. Typed text first passes through cleanedFilter, which consumes it up
 * to the last slash, may change the folder on the way, and leaves the rest for setFilter. The
 * selection is a plain index into the filtered rows, so its folder depends on the rows of the
 * moment.
 */
#include "ZKGotoFolderUIModel.h"

#include "ZKDefaultDirectory.h"
#include "ZKLocalizedString.h"

#include <QDir>
#include <QStringMatcher>
#include <algorithm>
#include <numeric>
#include <pwd.h>
#include <unistd.h>
#include <vector>

ZKGotoFolderUIModel::ZKGotoFolderUIModel(QObject *parent) : QObject(parent) {}

ZKGotoFolderUIModel::~ZKGotoFolderUIModel()
{
    // The cache is a child object and dies in the QObject base destructor, after this class's
    // members are gone. Its handler captures this, so it is detached first.
    if (m_cache)
        m_cache->clearDelegate();
}

ZKFolderListCache *ZKGotoFolderUIModel::folderListCache()
{
    if (!m_cache)
        m_cache = new ZKFolderListCache([this](const ZKGotoFolderList &list, const ZKFileDescPtr &dir) { listArrived(list, dir); }, this);
    return m_cache;
}

void ZKGotoFolderUIModel::listArrived(const ZKGotoFolderList &list, const ZKFileDescPtr &directory)
{
    // A late answer for an earlier folder is dropped.
    if (m_directory && directory && m_directory->isEqualToDesc(directory))
        setList(list);
}

void ZKGotoFolderUIModel::setDirectory(const ZKFileDescPtr &directory)
{
    // cleanedFilter ends here for typed text without a slash too; an unchanged folder must keep
    // its list and selection.
    if (directory == m_directory)
        return;
    m_directory = directory;
    if (!directory) {
        Q_EMIT directoryChanged();
        return;
    }
    // Everything taken from the old folder goes before the first signal, so a slot reading the
    // model never finds old rows under the new folder. Without m_list, updateFilteredList does
    // nothing until the listing arrives.
    m_filter.clear();
    m_list.reset();
    m_search.reset();
    m_shown.reset();
    m_pathComponents.reset();
    m_selectedIndex = -1;
    m_filteredList.clear();
    Q_EMIT directoryChanged();
    Q_EMIT filterChanged();
    Q_EMIT filteredListChanged();
    Q_EMIT selectedDirectoryChanged();
    // The request comes last, so even an answer given during the call would find the state
    // cleared.
    folderListCache()->requestList(directory);
}

void ZKGotoFolderUIModel::setFilter(const QString &filter)
{
    // Qt compares a null and an empty string as equal; the second test tells them apart, so a step
    // from null to "" is announced.
    if (filter == m_filter && !filter.isNull() == !m_filter.isNull())
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    updateFilteredList();
}

void ZKGotoFolderUIModel::setList(const std::optional<ZKGotoFolderList> &list)
{
    m_list = list;
    // Both refer to positions in the old list. If m_shown stayed, a new list matching at the same
    // positions would look unchanged and the old rows would remain.
    m_search.reset();
    m_shown.reset();
    if (m_list)
        prepareSearch();
    updateFilteredList();
}

void ZKGotoFolderUIModel::setSelectedIndex(int index)
{
    if (index < 0)
        index = -1;
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedDirectoryChanged();
}

ZKFileDescPtr ZKGotoFolderUIModel::selectedDirectory() const
{
    // Filtering does not clamp the index: with index 5 and 3 rows left, the answer is null.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_filteredList.size())
        return nullptr;
    return m_filteredList.at(m_selectedIndex)->directory;
}

void ZKGotoFolderUIModel::setShortCutsVisible(bool visible)
{
    if (visible == m_shortCutsVisible)
        return;
    m_shortCutsVisible = visible;
    Q_EMIT shortCutsVisibleChanged();
}

ZKFileDescList ZKGotoFolderUIModel::pathComponents()
{
    // Made once per folder; setDirectory drops it. For the computer itself the list starts empty,
    // so that the computer appears once.
    if (!m_pathComponents && m_directory) {
        ZKFileDescList components = m_directory->isComputer() ? ZKFileDescList{} : m_directory->pathComponents();
        std::reverse(components.begin(), components.end());
        components.append(ZKDefaultDirectory::computer());
        m_pathComponents = components;
    }
    return m_pathComponents.value_or(ZKFileDescList{});
}

std::vector<qsizetype> ZKGotoFolderUIModel::inNameOrder(const ZKGotoFolderList &rows)
{
    // The listing ranked its rows: each goes to its place. Rows without a complete ranking are sorted.
    std::vector<qsizetype> sorted(size_t(rows.size()), -1);
    bool ranked = true;
    // A ranking is complete when each rank lies within 0 to size - 1 and none occurs twice. Ranks
    // 2, 0, 1 give the order 1, 2, 0; ranks 0, 0, 1 fail at the second row.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int rank = rows[i]->nameRank;
        if (rank < 0 || rank >= rows.size() || sorted[size_t(rank)] >= 0) {
            ranked = false;
            break;
        }
        sorted[size_t(rank)] = i;
    }
    if (ranked)
        return sorted;
    // Overwrites whatever the broken ranking had placed; the stable sort then keeps equal names in
    // listing order.
    std::iota(sorted.begin(), sorted.end(), qsizetype(0));
    std::stable_sort(sorted.begin(), sorted.end(), [&rows](qsizetype a, qsizetype b) { return rows[a]->compareByName(*rows[b]) < 0; });
    return sorted;
}

void ZKGotoFolderUIModel::prepareSearch()
{
    Search s;
    const ZKGotoFolderList &rows = *m_list;
    const std::vector<qsizetype> order = inNameOrder(rows);
    s.byName.reserve(rows.size());
    qsizetype length = 0;
    for (qsizetype i : order) {
        s.byName.append(rows[i]);
        length += rows[i]->foldedName.size() + 1;
    }
    s.folded.reserve(length);
    s.starts.reserve(order.size() + 1);
    // The names "bin" and "lib" give "bin/lib/" with starts 0, 4, 8. The extra last entry gives
    // the last row an end like the others.
    for (const ZKGotoFolderPtr &row : std::as_const(s.byName)) {
        s.starts.push_back(s.folded.size());
        s.folded += row->foldedName;
        s.folded += QLatin1Char('/');   // never in a name; a match across it is refused anyway
    }
    s.starts.push_back(s.folded.size());
    m_search = std::move(s);
}

void ZKGotoFolderUIModel::updateFilteredList()
{
    // The filter is kept meanwhile; setList applies it when the list comes.
    if (!m_list)
        return;
    // Without a filter the rows are in listing order, not name order. m_shown must go, or a later
    // filter with the same matches would leave these rows standing.
    if (m_filter.isEmpty()) {
        m_filteredList = *m_list;
        m_shown.reset();
        Q_EMIT filteredListChanged();
        Q_EMIT selectedDirectoryChanged();
        return;
    }
    if (!m_search)
        prepareSearch();
    const Search &s = *m_search;
    // One search through all the folded names, in name order, so the matches need no sorting.
    // Each row's first match tells whether its name begins with the filter; the search then goes
    // on at the next row.
    const QString folded = ZKGotoFolder::fold(m_filter);
    const QStringMatcher matcher(folded);
    const QStringView names(s.folded);
    const qsizetype rows = s.byName.size();
    std::vector<qsizetype> begins, contains;
    // For "bin/lib/sbin/" with starts 0, 4, 8, 13, the filter "bin" matches at 0, the start of row
    // 0, which goes to begins. The search resumes at 4 and matches at 9; row moves on to 2, which
    // starts at 8, so it goes to contains.
    for (qsizetype row = 0, from = 0; row < rows;) {
        const qsizetype at = matcher.indexIn(names, from);
        if (at < 0)
            break;
        while (s.starts[size_t(row) + 1] <= at)
            ++row;
        if (at + folded.size() >= s.starts[size_t(row) + 1]) {   // runs into the separator
            from = at + 1;
            continue;
        }
        (at == s.starts[size_t(row)] ? begins : contains).push_back(row);
        from = s.starts[size_t(++row)];
    }
    // begins is filled in rising order, so when it holds all rows it is 0 to rows - 1, and byName
    // can be taken whole.
    const bool everyRowInOrder = contains.empty() && qsizetype(begins.size()) == rows;
    begins.insert(begins.end(), contains.begin(), contains.end());
    // The same rows in the same order (typing on often keeps them): the list shown stays.
    if (!m_shown || begins != *m_shown) {
        if (everyRowInOrder) {
            m_filteredList = s.byName;
        } else {
            ZKGotoFolderList shown;
            shown.reserve(qsizetype(begins.size()));
            for (qsizetype row : begins)
                shown.append(s.byName[row]);
            m_filteredList = std::move(shown);
        }
        m_shown = std::move(begins);
    }
    // Sent even when the rows stayed the same. A selection already made keeps its index, which may
    // now mean another folder, hence the second signal.
    Q_EMIT filteredListChanged();
    if (!m_filteredList.isEmpty() && m_selectedIndex < 0)
        m_selectedIndex = 0;
    Q_EMIT selectedDirectoryChanged();
}

QString ZKGotoFolderUIModel::homeOfUser(const QString &userName)
{
    if (userName.isEmpty())
        return {};
    const QByteArray name = userName.toLocal8Bit();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    struct passwd pw;
    struct passwd *result = nullptr;
    // An unknown user gives 0 with a null result, so both are tested. pw_dir points into the
    // buffer and is copied out before that goes.
    if (::getpwnam_r(name.constData(), &pw, buffer.data(), size_t(buffer.size()), &result) != 0 || !result || !result->pw_dir)
        return {};
    return QFile::decodeName(result->pw_dir);
}

QString ZKGotoFolderUIModel::cleanedFilter(const QString &input)
{
    if (input.isEmpty())
        return input;
    QString text = input;
    ZKFileDescPtr base = m_directory;
    if (text.startsWith(QLatin1String("~/"))) {
        base = ZKDefaultDirectory::home();
        text.remove(0, 2);
    }
    // "~name" without a slash is left alone, since the name may still be unfinished.
    if (text.startsWith(QLatin1Char('~')) && text.size() > 1 && text.contains(QLatin1Char('/'))) {
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        const QString home = homeOfUser(text.mid(1, slash - 1));
        if (!home.isEmpty()) {
            QString expanded = home + text.mid(slash);
            if (expanded.compare(text, Qt::CaseInsensitive) != 0) {
                if (!expanded.endsWith(QLatin1Char('/')))
                    expanded += QLatin1Char('/');
                text = expanded;
            }
        }
    }
    // "/usr/li" gives an empty part first, so base becomes the root; then "usr" makes it "/usr",
    // and "li" is returned. A part that does not resolve is consumed as well and leaves base where
    // it was.
    while (text.contains(QLatin1Char('/'))) {
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        const QString part = text.left(slash);
        QString candidate;
        if (part.isEmpty())
            candidate = QStringLiteral("/");
        else if (base && !base->isComputer())
            candidate = base->path() + (base->path().endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
        else if (base && base->isComputer())
            candidate = QStringLiteral("/") + part;
        if (!candidate.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..")) {
            const ZKFileDescPtr resolved = ZKFileDesc::descResolve(candidate);
            if (resolved && resolved->isValid())
                base = resolved;
        } else if (part == QLatin1String("..") && base && base->parentDesc()) {
            base = base->parentDesc();
        }
        text.remove(0, slash + 1);
    }
    // A move clears the filter, so it has to come before the returned text is set, as setTypedText
    // does.
    setDirectory(base);
    return text;
}

QList<QPair<QString, QString>> ZKGotoFolderUIModel::shortCuts()
{
    // "KEYBOARD_SHORTCUTS": entries split at "$$", key and description at "##".
    const QString english = QStringLiteral(
        "Up, Down##Select the folder above or below$$"
        "Right, Tab##Go into the selected folder$$"
        "Left, Backspace##Go to the enclosing folder (with text typed: edit it)$$"
        "Shift+Left##Go to the computer$$"
        "Ctrl+Shift+H##Go to the home folder$$"
        "~/, /##Start at the home folder, at the root$$"
        "Return##Show the folder$$"
        "Escape##Close");
    // Getting the key itself back means there is no translation.
    QString text = ZKLocalizedString(QStringLiteral("KEYBOARD_SHORTCUTS"));
    if (text == QLatin1String("KEYBOARD_SHORTCUTS"))
        text = english;
    QList<QPair<QString, QString>> lines;
    for (const QString &entry : text.split(QStringLiteral("$$"))) {
        const QStringList parts = entry.split(QStringLiteral("##"));
        if (parts.size() == 2)
            lines.append({parts[0], parts[1]});
    }
    return lines;
}
