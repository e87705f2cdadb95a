/*
 * Supplies the terminal's fallback settings and puts them into the user defaults once per process.
 * Reading the terminal type triggers that registration itself, so it needs no earlier call; code
 * that reads the other keys directly relies on registerTerminalDefaults() having run.
 */
#include "TerminalDefaults.h"

#include "QOValueArchive.h"
#include "ZKUserDefaults.h"

#include <QGuiApplication>
#include <QPalette>

#include <mutex>

namespace Consolix {

QFont defaultTerminalFont()
{
    QFont font(QStringLiteral("Monaco"), 12);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    return font;
}

// Fonts and colors are stored in archived form, so whoever reads these keys has to unarchive them.
// The selection color is taken from the palette when this runs; as registration happens once, a
// later palette change does not alter the registered value.
QVariantMap terminalFactoryDefaults()
{
    const QColor selection = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return {
        {ConsolixTerminalIdentifier, QStringLiteral("xterm-256color")},
        {ConsolixFont, QOValueArchive::archiveFont(defaultTerminalFont())},
        {ConsolixForegroundColor, QOValueArchive::archiveColor(Qt::white)},
        {ConsolixBackgroundColor, QOValueArchive::archiveColor(Qt::black)},
        {ConsolixCursorColor, QOValueArchive::archiveColor(Qt::red)},
        {ConsolixSelectionColor, QOValueArchive::archiveColor(selection)},
        {ConsolixCursorShape, qint64(0)},
        {ConsolixShouldAntiAlias, true},
        {ConsolixUseOptionAsMeta, false},
        {ConsolixDeleteSendsControlH, false},
        {ConsolixCopyOnSelect, true},
        {ConsolixMiddleClickPaste, true},
    };
}

void registerTerminalDefaults()
{
    // call_once also covers terminals made on several threads at the same time: one registers, and
    // the others wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { ZKUserDefaults::standardUserDefaults().registerDefaults(terminalFactoryDefaults()); });
}

QString terminalIdentifier()
{
    registerTerminalDefaults();
    const QString identifier = ZKUserDefaults::standardUserDefaults().stringForKey(ConsolixTerminalIdentifier);
    // A stored but empty value hides the registered one, so the fallback is repeated here; the
    // shell never gets an empty type.
    return identifier.isEmpty() ? QStringLiteral("xterm-256color") : identifier;
}

} // namespace Consolix
