/*
 * Reads and writes typed view options on top of a data-store record. A getter goes through
 * typedOption, which takes the stored value if its type fits and otherwise the default; a setter
 * converts to property-list form and ends in writeOption. Access by key first looks up the
 * option's type and then uses the same typed getters and setters. Subclasses supply the style
 * number, the type table and the defaults, which setUp() calls on before a model is handed out.
 */
#include "ZKCommonViewOptionsModel.h"
#include "ZKViewOptionsStore.h"

#include "ZKException.h"
#include "ZKLocalizedString.h"
#include "ZKPropertyListValues.h"
#include "ZKViewColorSetMgr.h"

#include <QGuiApplication>

namespace {
using Type = ZKCommonViewOptionsModel::OptionType;

bool isInteger(const QVariant &v)
{
    // Bool is not in the list, so a stored true does not count as an integer.
    switch (v.metaType().id()) {
    case QMetaType::LongLong: case QMetaType::Int: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool hasType(const QVariant &v, Type type)
{
    switch (type) {
    case Type::Bool:
        // Strict: an integer 1 stored under a boolean key does not count as true but as absent,
        // and the default applies.
        return v.metaType().id() == QMetaType::Bool;
    case Type::Int: case Type::Integer: case Type::Unsigned:
        return isInteger(v);
    case Type::Double:
        // Integers are accepted too, so a real that was stored as 20 still reads as 20.0.
        return v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float || isInteger(v);
    case Type::Font:
        // There is no single metatype for the property-list form of a font or colour, so the test
        // is whether the conversion succeeds.
        return bool(ZKFontFromPropertyList(v));
    case Type::Color:
        return bool(ZKColorFromPropertyList(v));
    case Type::String:
        return v.metaType().id() == QMetaType::QString;
    }
    return false;
}

QString styleTitle(int style)
{
    switch (style) {
    case 1: return QStringLiteral("List View Options");
    case 2: return QStringLiteral("Icon View Options");
    case 3: return QStringLiteral("Desktop View Options");
    case 4: return QStringLiteral("Column View Options");
    default: return {};
    }
}
} // namespace

std::shared_ptr<ZKCommonViewOptionsModel> ZKCommonViewOptionsModel::optionsModel(const ZKDataStoreObjectPtr &record)
{
    return make<ZKCommonViewOptionsModel>(record);
}

ZKCommonViewOptionsModel::~ZKCommonViewOptionsModel() = default;

int ZKCommonViewOptionsModel::browserViewStyle() const
{
    // setUp() asks for the style with or without a given record, so making a model of the base
    // class always ends here.
    ZKException::raise(QStringLiteral("must subclass"), QString());
}

// Called by make() after construction rather than from the constructor, where the virtual calls
// below would reach the base versions instead of the subclass's.
void ZKCommonViewOptionsModel::setUp(const ZKDataStoreObjectPtr &record)
{
    m_identifier = className();
    m_defaults = initializeDefaults();
    // Every model made without a record shares its style's one default record, so a change made
    // through one of them is seen (and heard) through all.
    m_record = record ? record : ZKViewOptionsStore::sharedInstance().defaultViewOptions(browserViewStyle());
    m_displayName = ZKLocalizedString(styleTitle(browserViewStyle()), QStringLiteral("preferencesUI"));
}

const ZKCommonViewOptionsModel::OptionTypes &ZKCommonViewOptionsModel::commonOptionTypes()
{
    // Built once and shared; a style with more options copies this table and adds to the copy. An
    // option must be listed here or in the subclass's table to be reachable by key.
    static const OptionTypes types{
        {QStringLiteral("iconSize"), Type::Unsigned},
        {QStringLiteral("boldFolders"), Type::Bool},
        {QStringLiteral("italicizeAliases"), Type::Bool},
        {QStringLiteral("dimInvisibles"), Type::Bool},
        {QStringLiteral("showIconPreview"), Type::Bool},
        {QStringLiteral("showText"), Type::Bool},
        {QStringLiteral("arrangeOrder"), Type::Int},
        {QStringLiteral("arrangeAscending"), Type::Bool},
        {QStringLiteral("sortOrder"), Type::Int},
        {QStringLiteral("sortAscending"), Type::Bool},
        {QStringLiteral("smartSort"), Type::Bool},
        {QStringLiteral("showVerticalGrid"), Type::Bool},
        {QStringLiteral("showHorizontalGrid"), Type::Bool},
        {QStringLiteral("showRowSeparators"), Type::Bool},
        {QStringLiteral("treatPackagesAsFolders"), Type::Bool},
        {QStringLiteral("showInvisibles"), Type::Bool},
        {QStringLiteral("alwaysShowFileExtensions"), Type::Bool},
        {QStringLiteral("useDefaultColors"), Type::Bool},
        {QStringLiteral("showOpenButton"), Type::Bool},
        {QStringLiteral("textColor"), Type::Color},
        {QStringLiteral("groupTextColor"), Type::Color},
        {QStringLiteral("infoTextColor"), Type::Color},
        {QStringLiteral("backgroundColor"), Type::Color},
        {QStringLiteral("alternatingRowColor"), Type::Color},
        {QStringLiteral("gridColor"), Type::Color},
        {QStringLiteral("font"), Type::Font},
        {QStringLiteral("alignment"), Type::Integer},
        {QStringLiteral("lineBreakMode"), Type::Unsigned},
        {QStringLiteral("shadowed"), Type::Bool},
    };
    return types;
}

const ZKCommonViewOptionsModel::OptionTypes &ZKCommonViewOptionsModel::optionTypes() const
{
    return commonOptionTypes();
}

QVariantMap ZKCommonViewOptionsModel::initializeDefaults() const
{
    // The colours and the application font are taken at the time of the call. The model keeps the
    // result as a snapshot, so later changes to either show up in its defaults only after
    // restoreDefaults() or setDefaults().
    const ZKViewColorSet colors = ZKViewColorSetMgr::sharedInstance().defaultSet();
    QFont font = QGuiApplication::font();
    font.setPointSizeF(11);
    // Each value must fit the type listed for its key, since typedOption checks defaults as well.
    // The plain int 14 of iconSize passes as Unsigned because all integer metatypes are accepted.
    return QVariantMap{
        {QStringLiteral("iconSize"), 14},
        {QStringLiteral("boldFolders"), true},
        {QStringLiteral("italicizeAliases"), true},
        {QStringLiteral("dimInvisibles"), true},
        {QStringLiteral("showIconPreview"), false},
        {QStringLiteral("showText"), true},
        {QStringLiteral("arrangeOrder"), 0},
        {QStringLiteral("arrangeAscending"), true},
        {QStringLiteral("sortOrder"), 1},
        {QStringLiteral("sortAscending"), true},
        {QStringLiteral("smartSort"), true},
        {QStringLiteral("showVerticalGrid"), false},
        {QStringLiteral("showHorizontalGrid"), false},
        {QStringLiteral("showRowSeparators"), false},
        {QStringLiteral("treatPackagesAsFolders"), false},
        {QStringLiteral("showInvisibles"), false},
        {QStringLiteral("alwaysShowFileExtensions"), false},
        {QStringLiteral("useDefaultColors"), true},
        {QStringLiteral("showOpenButton"), false},
        {QStringLiteral("textColor"), ZKPropertyListFromColor(colors.textColor)},
        {QStringLiteral("groupTextColor"), ZKPropertyListFromColor(colors.groupTextColor)},
        {QStringLiteral("infoTextColor"), ZKPropertyListFromColor(colors.infoTextColor)},
        {QStringLiteral("backgroundColor"), ZKPropertyListFromColor(colors.backgroundColor)},
        {QStringLiteral("alternatingRowColor"), ZKPropertyListFromColor(colors.alternatingRowColor)},
        {QStringLiteral("gridColor"), ZKPropertyListFromColor(colors.gridColor)},
        {QStringLiteral("font"), ZKPropertyListFromFont(font)},
        {QStringLiteral("alignment"), 0},
        {QStringLiteral("lineBreakMode"), 1},
        {QStringLiteral("shadowed"), false},
    };
}

void ZKCommonViewOptionsModel::restoreDefaults()
{
    // Refreshed before the loop so that the record receives current colours and font, not those
    // from when the model was made.
    m_defaults = initializeDefaults();
    // Each default is written into the record (stored, not removed): the observers hear every one.
    for (auto it = m_defaults.cbegin(); it != m_defaults.cend(); ++it)
        writeOption(it.key(), it.value());
}

void ZKCommonViewOptionsModel::updateWithOptionsModel(const ZKCommonViewOptionsModel &other)
{
    // Reads through the other model's fallback, so an option it merely takes from its defaults
    // becomes a stored value in this record.
    for (auto it = m_defaults.cbegin(); it != m_defaults.cend(); ++it)
        setValueForKey(other.valueForKey(it.key()), it.key());
}

void ZKCommonViewOptionsModel::addObserver(QObject *observer, ZKNotificationCenter::Handler handler)
{
    // A model has no record after setDataStoreObject(nullptr); registering then does nothing.
    if (!m_record)
        return;
    // The registration belongs to the record held now and does not follow setDataStoreObject().
    // Call removeObserver() before swapping the record, as it looks only at the current one.
    ZKNotificationCenter::defaultCenter().addObserver(observer, m_record->notificationName(), m_record.get(), std::move(handler));
}

void ZKCommonViewOptionsModel::removeObserver(QObject *observer)
{
    if (!m_record)
        return;
    ZKNotificationCenter::defaultCenter().removeObservers(observer, m_record->notificationName(), m_record.get());
}

// Gate for all access by key: an unknown key raises here, before anything is read or written.
ZKCommonViewOptionsModel::OptionType ZKCommonViewOptionsModel::typeOf(const QString &key) const
{
    const auto &types = optionTypes();
    const auto it = types.constFind(key);
    if (it == types.cend())
        ZKException::raise(QStringLiteral("NSUnknownKeyException"),
                           QStringLiteral("[<%1> valueForUndefinedKey:]: this class is not key value coding-compliant for the key %2.")
                               .arg(className(), key));
    return *it;
}

// Fonts and colours come back as QFont and QColor, not in their stored form; setValueForKey
// accepts both, so a value read here can be passed straight to it.
QVariant ZKCommonViewOptionsModel::valueForKey(const QString &key) const
{
    switch (typeOf(key)) {
    case Type::Bool: return boolOption(key);
    case Type::Int: return intOption(key);
    case Type::Integer: return integerOption(key);
    case Type::Unsigned: return unsignedOption(key);
    case Type::Double: return doubleOption(key);
    case Type::Font: return fontOption(key);
    case Type::Color: return colorOption(key);
    case Type::String: return stringOption(key);
    }
    return {};
}

void ZKCommonViewOptionsModel::setValueForKey(const QVariant &value, const QString &key)
{
    const Type type = typeOf(key);
    switch (type) {
    case Type::Bool: setBoolOption(key, value.toBool()); return;
    // A value that does not convert becomes 0 and is stored as such: an invalid QVariant for
    // iconSize writes 0 and does not bring back the default.
    case Type::Int: case Type::Integer: case Type::Unsigned: setIntegerOption(key, value.toLongLong()); return;
    case Type::Double: setDoubleOption(key, value.toDouble()); return;
    case Type::Font:
        // Takes a QFont or an already converted property-list value; anything else is ignored and
        // the record stays unchanged. Colours below follow the same rule.
        if (value.metaType().id() == QMetaType::QFont)
            setFontOption(key, value.value<QFont>());
        else if (hasType(value, type))
            writeOption(key, value);
        return;
    case Type::Color:
        if (value.metaType().id() == QMetaType::QColor)
            setColorOption(key, value.value<QColor>());
        else if (hasType(value, type))
            writeOption(key, value);
        return;
    // An invalid value turns into a null string here, which removes the stored one.
    case Type::String: setStringOption(key, value.toString()); return;
    }
}

QVariant ZKCommonViewOptionsModel::typedOption(const QString &key, OptionType type) const
{
    // A stored value of the wrong type is passed over, not converted: iconSize stored as the
    // string "32" reads as the default 14.
    if (m_record) {
        const QVariant stored = m_record->objectForKey(key);
        if (stored.isValid() && hasType(stored, type))
            return stored;
    }
    const QVariant def = m_defaults.value(key);
    // Defaults are checked too, because setDefaults() accepts any map. If neither fits, the
    // invalid QVariant makes the getters return false, 0, a null string, or a default-constructed
    // font or colour.
    return hasType(def, type) ? def : QVariant();
}

void ZKCommonViewOptionsModel::writeOption(const QString &key, const QVariant &plistValue)
{
    // Without a record the write is dropped, while getters go on answering from the defaults.
    if (m_record)
        m_record->setObject(plistValue, key);
}

bool ZKCommonViewOptionsModel::boolOption(const QString &key) const
{
    return typedOption(key, Type::Bool).toBool();
}

qint64 ZKCommonViewOptionsModel::integerOption(const QString &key) const
{
    // Also serves the int and unsigned getters, which cast the result. Unsigned values are stored
    // signed, so the largest quint64 is kept as -1 and casts back to the same number.
    return typedOption(key, Type::Integer).toLongLong();
}

double ZKCommonViewOptionsModel::doubleOption(const QString &key) const
{
    return typedOption(key, Type::Double).toDouble();
}

QFont ZKCommonViewOptionsModel::fontOption(const QString &key) const
{
    return ZKFontFromPropertyList(typedOption(key, Type::Font)).value_or(QFont());
}

QColor ZKCommonViewOptionsModel::colorOption(const QString &key) const
{
    return ZKColorFromPropertyList(typedOption(key, Type::Color)).value_or(QColor());
}

QString ZKCommonViewOptionsModel::stringOption(const QString &key) const
{
    return typedOption(key, Type::String).toString();
}

void ZKCommonViewOptionsModel::setFontOption(const QString &key, const QFont &f)
{
    writeOption(key, ZKPropertyListFromFont(f));
}

void ZKCommonViewOptionsModel::setColorOption(const QString &key, const QColor &c)
{
    writeOption(key, ZKPropertyListFromColor(c));
}

void ZKCommonViewOptionsModel::setStringOption(const QString &key, const QString &s)
{
    // Only a null string removes the value; an empty, non-null one is stored and hides the
    // default.
    writeOption(key, s.isNull() ? QVariant() : QVariant(s));
}
