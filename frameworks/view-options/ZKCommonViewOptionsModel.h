#pragma once
// The display options of one view style, kept in a data-store record.
//
// A model holds no option values itself: every getter reads the record (falling back to the
// style's defaults), every setter writes straight into the record, and the record tells the
// observers. Which record a model wraps (its style's default record or one folder's record) is
// decided by ZKViewOptionsMgr; other code gets models from there.
//
// - Option keys are the getters' names; values are kept in their property-list form: booleans,
//   integers, `gridSpacing` as a real, fonts and colours in the forms of ZKPropertyListValues.h,
//   `columnLayout` as a string. defaults() holds the same forms.
// - A stored value of an unexpected type reads as absent (the default, else NO, 0 or nothing).
// - addObserver() registers on the record's change notification (object the record, the changed
//   option keys in kZKChangedKeys), so every model on the same record reaches the same observers;
//   the registration ends with removeObserver() or when the observer is destroyed.
// Main thread only.

#include "ZKDataStoreObject.h"
#include "ZKNotificationCenter.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QVariantMap>
#include <memory>

// Posted by the views (never by these models) each time a view's options model is set; the
// object is the model now in use, or nullptr.
inline const QString ZKBrowserViewOptionsChangedNotification = QStringLiteral("ZKBrowserViewOptionsChanged");

#define ZK_VIEW_OPTION(Type, getter, setter, read, write)                                             \
    Type getter() const { return read(QStringLiteral(#getter)); }                                    \
    void setter(Type v) { write(QStringLiteral(#getter), v); }
#define ZK_BOOL_OPTION(g, s) ZK_VIEW_OPTION(bool, g, s, boolOption, setBoolOption)
#define ZK_INT_OPTION(g, s) ZK_VIEW_OPTION(int, g, s, intOption, setIntegerOption)
#define ZK_INTEGER_OPTION(g, s) ZK_VIEW_OPTION(qint64, g, s, integerOption, setIntegerOption)
#define ZK_UNSIGNED_OPTION(g, s) ZK_VIEW_OPTION(quint64, g, s, unsignedOption, setUnsignedOption)
#define ZK_DOUBLE_OPTION(g, s) ZK_VIEW_OPTION(double, g, s, doubleOption, setDoubleOption)
#define ZK_COLOR_OPTION(g, s) ZK_VIEW_OPTION(QColor, g, s, colorOption, setColorOption)

class ZKCommonViewOptionsModel {
public:
    enum class OptionType { Bool, Int, Integer, Unsigned, Double, Font, Color, String };
    using OptionTypes = QHash<QString, OptionType>;

    // A model of this class around `record`; nullptr means the default record of the class's
    // style. Sent to the base class it raises "must subclass" (the base has no style).
    static std::shared_ptr<ZKCommonViewOptionsModel> optionsModel(const ZKDataStoreObjectPtr &record = nullptr);
    virtual ~ZKCommonViewOptionsModel();
    ZKCommonViewOptionsModel(const ZKCommonViewOptionsModel &) = delete;
    ZKCommonViewOptionsModel &operator=(const ZKCommonViewOptionsModel &) = delete;

    virtual QString className() const { return QStringLiteral("ZKCommonViewOptionsModel"); }
    virtual int browserViewStyle() const;   // raises "must subclass"
    virtual bool supportsShowRowSeparators() const { return true; }
    virtual bool supportsShowGrid() const { return true; }
    virtual bool supportsColorOptions() const { return true; }
    // The option keys of the style with their types.
    virtual const OptionTypes &optionTypes() const;
    // The defaults of the style, read afresh (colour set, "iconGridFraction").
    virtual QVariantMap initializeDefaults() const;

    void restoreDefaults();
    // Copies the values of every option that has a default in this style; `other` must be of the
    // same style (an option it does not have raises "NSUnknownKeyException").
    void updateWithOptionsModel(const ZKCommonViewOptionsModel &other);

    void addObserver(QObject *observer, ZKNotificationCenter::Handler handler);
    void removeObserver(QObject *observer);

    const QString &identifier() const { return m_identifier; }
    void setIdentifier(const QString &s) { m_identifier = s; }
    const QString &displayName() const { return m_displayName; }
    void setDisplayName(const QString &s) { m_displayName = s; }
    const ZKDataStoreObjectPtr &dataStoreObject() const { return m_record; }
    void setDataStoreObject(const ZKDataStoreObjectPtr &r) { m_record = r; }
    const QVariantMap &defaults() const { return m_defaults; }
    void setDefaults(const QVariantMap &d) { m_defaults = d; }

    // Key-value access by option key, in the option's own type (bool, int, qint64, quint64,
    // double, QFont, QColor, QString). Unknown keys raise "NSUnknownKeyException".
    QVariant valueForKey(const QString &key) const;
    void setValueForKey(const QVariant &value, const QString &key);

    ZK_UNSIGNED_OPTION(iconSize, setIconSize)
    ZK_BOOL_OPTION(boldFolders, setBoldFolders)
    ZK_BOOL_OPTION(italicizeAliases, setItalicizeAliases)
    ZK_BOOL_OPTION(dimInvisibles, setDimInvisibles)
    ZK_BOOL_OPTION(showIconPreview, setShowIconPreview)
    ZK_BOOL_OPTION(showText, setShowText)
    ZK_INT_OPTION(arrangeOrder, setArrangeOrder)
    ZK_BOOL_OPTION(arrangeAscending, setArrangeAscending)
    ZK_INT_OPTION(sortOrder, setSortOrder)
    ZK_BOOL_OPTION(sortAscending, setSortAscending)
    ZK_BOOL_OPTION(smartSort, setSmartSort)
    ZK_BOOL_OPTION(showVerticalGrid, setShowVerticalGrid)
    ZK_BOOL_OPTION(showHorizontalGrid, setShowHorizontalGrid)
    ZK_BOOL_OPTION(showRowSeparators, setShowRowSeparators)
    ZK_BOOL_OPTION(treatPackagesAsFolders, setTreatPackagesAsFolders)
    ZK_BOOL_OPTION(showInvisibles, setShowInvisibles)
    ZK_BOOL_OPTION(alwaysShowFileExtensions, setAlwaysShowFileExtensions)
    ZK_BOOL_OPTION(useDefaultColors, setUseDefaultColors)
    ZK_BOOL_OPTION(showOpenButton, setShowOpenButton)
    ZK_COLOR_OPTION(textColor, setTextColor)
    ZK_COLOR_OPTION(groupTextColor, setGroupTextColor)
    ZK_COLOR_OPTION(infoTextColor, setInfoTextColor)
    ZK_COLOR_OPTION(backgroundColor, setBackgroundColor)
    ZK_COLOR_OPTION(alternatingRowColor, setAlternatingRowColor)
    ZK_COLOR_OPTION(gridColor, setGridColor)
    QFont font() const { return fontOption(QStringLiteral("font")); }
    void setFont(const QFont &f) { setFontOption(QStringLiteral("font"), f); }
    ZK_INTEGER_OPTION(alignment, setAlignment)
    ZK_UNSIGNED_OPTION(lineBreakMode, setLineBreakMode)
    ZK_BOOL_OPTION(shadowed, setShadowed)

protected:
    ZKCommonViewOptionsModel() = default;
    // Steps shared by every style: identifier, defaults, record (the style's default record for
    // nullptr), display name.
    void setUp(const ZKDataStoreObjectPtr &record);
    template <class T>
    static std::shared_ptr<T> make(const ZKDataStoreObjectPtr &record)
    {
        std::shared_ptr<T> m(new T);
        m->setUp(record);
        return m;
    }
    static const OptionTypes &commonOptionTypes();

    bool boolOption(const QString &key) const;
    int intOption(const QString &key) const { return int(integerOption(key)); }   // the low 32 bits
    qint64 integerOption(const QString &key) const;
    quint64 unsignedOption(const QString &key) const { return quint64(integerOption(key)); }
    double doubleOption(const QString &key) const;
    QFont fontOption(const QString &key) const;
    QColor colorOption(const QString &key) const;
    QString stringOption(const QString &key) const;
    void setBoolOption(const QString &key, bool v) { writeOption(key, v); }
    void setIntegerOption(const QString &key, qint64 v) { writeOption(key, v); }
    void setUnsignedOption(const QString &key, quint64 v) { writeOption(key, qint64(v)); }
    void setDoubleOption(const QString &key, double v) { writeOption(key, v); }
    void setFontOption(const QString &key, const QFont &f);
    void setColorOption(const QString &key, const QColor &c);
    void setStringOption(const QString &key, const QString &s);   // a null string removes the value

private:
    // The stored value when it has the expected type, else the default when it has, else nothing.
    QVariant typedOption(const QString &key, OptionType type) const;
    void writeOption(const QString &key, const QVariant &plistValue);
    OptionType typeOf(const QString &key) const;

    QString m_identifier;
    QString m_displayName;
    ZKDataStoreObjectPtr m_record;
    QVariantMap m_defaults;
};
