#include "ZKPrefsTableModel.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
// The names are only marked for translation here; nameForID translates them under the same
// context, and the two must stay equal. A table with fewer entries than kFeatureCount would still
// compile and leave null pointers at its end.
struct FeatureRow {
    const char *name;
    const char *themeIcon;
};
// In the order of the sub-pane numbers.
constexpr FeatureRow kRows[ZKPrefsTableModel::kFeatureCount] = {
    {QT_TRANSLATE_NOOP("preferencesUI", "Compression"), "package-x-generic"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Network"), "network-workgroup"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Keyboard"), "input-keyboard"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Text Editor"), "accessories-text-editor"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Desktop"), "user-desktop"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Labels"), "tag"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Contextual Menu"), "format-justify-fill"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Preview"), "image-x-generic"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Terminal"), "utilities-terminal"},
    {QT_TRANSLATE_NOOP("preferencesUI", "File Operation"), "edit-copy"},
    {QT_TRANSLATE_NOOP("preferencesUI", "File Comparison"), "text-x-patch"},
    {QT_TRANSLATE_NOOP("preferencesUI", "Dropbox"), "folder-remote"},
};
} // namespace

std::shared_ptr<ZKPrefsTableModel> ZKPrefsTableModel::model(int identifier)
{
    auto m = std::make_shared<ZKPrefsTableModel>();
    m->identifier = identifier;
    m->name = nameForID(identifier);
    m->image = imageForID(identifier, 16);
    m->largeImage = imageForID(identifier, 32);
    return m;
}

QString ZKPrefsTableModel::nameForID(int identifier)
{
    if (identifier < 0 || identifier >= kFeatureCount)
        return QStringLiteral("????");
    return QCoreApplication::translate("preferencesUI", kRows[identifier].name);
}

QIcon ZKPrefsTableModel::imageForID(int identifier, int size)
{
    QIcon icon;
    if (identifier >= 0 && identifier < kFeatureCount)
        icon = QIcon::fromTheme(QString::fromLatin1(kRows[identifier].themeIcon));
    // Themes name things differently: a row keeps its place in the list with a generic picture.
    if (icon.isNull() && identifier >= 0 && identifier < kFeatureCount)
        icon = QIcon::fromTheme(QStringLiteral("preferences-other"));
    // Reached for a number outside the table, or when the theme has neither the row's icon nor the
    // generic one.
    if (icon.isNull()) {
        qWarning("-[ZKPrefsTableModel imageForID:size:] no icon for %d at %d", identifier, size);
        return {};
    }
    // The icon is asked for at that size wherever it is drawn.
    QIcon sized;
    sized.addPixmap(icon.pixmap(size, size));
    return sized;
}
