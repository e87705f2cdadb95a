#pragma once
// The alert for an attribute change that failed: it names the attribute and the item (or says
// "some of selected items") and gives the reason, in a one-button sheet on the caller's window.
// A result without items is only logged.

#include <QString>
#include <QVariantMap>

class QWidget;

class ZKSetFileErrorAlerts {
public:
    // `result`: the result of the attribute change ("key_fileAttributeID", "key_error",
    // "key_fileURLs").
    static void displaySetAttributeError(const QVariantMap &result, QWidget *sheetWindow);
    // The attribute's name as the alert shows it (1–21; anything else "Attributes").
    static QString attributeName(quint64 attributeID);
    // The message the alert shows; empty for no items.
    static QString message(const QVariantMap &result);
    // What one result of a failed rename's action token tells: a refused authorisation is only
    // logged; an error with a destination names the refused name and extension in an information
    // sheet, with the error text under it; an error without one is logged. The log lines carry the
    // caller's class and method. Whether the result told of a failure.
    static bool displayRenameError(const QVariantMap &result, QWidget *sheetWindow, const char *cls, const char *method);
};
