#pragma once
// The terminal's own keys in the user defaults. Their factory values are registered the first time
// a terminal is made (registerTerminalDefaults), so a host that never shows one registers nothing.

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariantMap>

inline const QString ConsolixTerminalIdentifier = QStringLiteral("ConsolixTerminalIdentifier");
inline const QString ConsolixFont = QStringLiteral("ConsolixFont");
inline const QString ConsolixForegroundColor = QStringLiteral("ConsolixForegroundColor");
inline const QString ConsolixBackgroundColor = QStringLiteral("ConsolixBackgroundColor");
inline const QString ConsolixCursorColor = QStringLiteral("ConsolixCursorColor");
inline const QString ConsolixSelectionColor = QStringLiteral("ConsolixSelectionColor");
inline const QString ConsolixCursorShape = QStringLiteral("ConsolixCursorShape");
inline const QString ConsolixShouldAntiAlias = QStringLiteral("ConsolixShouldAntiAlias");
inline const QString ConsolixUseOptionAsMeta = QStringLiteral("ConsolixUseOptionAsMeta");
inline const QString ConsolixDeleteSendsControlH = QStringLiteral("ConsolixDeleteSendsControlH");
inline const QString ConsolixCopyOnSelect = QStringLiteral("ConsolixCopyOnSelect");
inline const QString ConsolixMiddleClickPaste = QStringLiteral("ConsolixMiddleClickPaste");
// Named for hosts of the terminal; nothing is registered for them.
inline const QString ConsolixInitialDirectory = QStringLiteral("ConsolixInitialDirectory");
inline const QString ConsolixFavoriteKeys = QStringLiteral("ConsolixFavoriteKeys");

namespace Consolix {
// A fixed-pitch 12-point font: the monospace face of the system when the family is missing.
QFont defaultTerminalFont();
// The factory values of the twelve keys.
QVariantMap terminalFactoryDefaults();
// Registers them in the standard user defaults; later calls do nothing.
void registerTerminalDefaults();
// The terminal type handed to the shell, "xterm-256color" unless the user stored another.
QString terminalIdentifier();
} // namespace Consolix
