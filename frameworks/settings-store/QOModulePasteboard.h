#pragma once
// The data a dragged module carries: one dictionary with string keys, as a binary property list,
// under the type "com.velnor.Ombrix.pasteboard.module". Two forms share the type: a module of the
// modules shelf (QOPluginSpec: "bundleIdentifier", "infoModulePlugin") and a pane (QOPluginSettings:
// "identifier", "bundleIdentifier"); each reader demands its own pair of keys, so a payload is read
// by exactly one of them.
//
// The type is offered on the drag pasteboard only: modules are never copied through the
// clipboard, so nothing here writes to it, and data taken from anywhere but a drag is no module.

#include <QStringList>
#include <QVariantMap>

#include <optional>

class QMimeData;

inline const QString kQOModulePasteboardType = QStringLiteral("com.velnor.Ombrix.pasteboard.module");

class QOModulePasteboard {
public:
    // The most a payload may hold; anything larger is no module.
    static constexpr qsizetype kMaximumBytes = 64 * 1024;

    enum class Pasteboard { Drag, General };
    // The readable and writable types of a pasteboard: the module type for a drag, none otherwise.
    static QStringList typesForPasteboard(Pasteboard pasteboard);

    // The payload of the dictionary; empty when it has no property-list form or is too large.
    static QByteArray dataWithPropertyList(const QVariantMap &plist);
    // The dictionary of a payload: nothing unless it is a binary property list of at most
    // kMaximumBytes whose root is a dictionary.
    static std::optional<QVariantMap> propertyListWithData(const QByteArray &data);

    // Puts the dictionary into a drag's data (false when it has no payload).
    static bool writeToDragData(QMimeData *data, const QVariantMap &plist);
    static std::optional<QVariantMap> propertyListFromDragData(const QMimeData *data);

    // The string under `key`, when there is one and it is a string.
    static std::optional<QString> stringValue(const QVariantMap &plist, const QString &key);
};
