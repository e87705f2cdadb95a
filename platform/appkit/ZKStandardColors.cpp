/*
 * Picks colours from a widget's palette, or from the application's when the widget is null. The
 * highlight and its text take their colour group from the same rule, so they match as long as both
 * calls get the same requireFirstResponder.
 */
#include "ZKStandardColors.h"

#include <QApplication>
#include <QWidget>

namespace {
QPalette paletteOf(const QWidget *w)
{
    return w ? w->palette() : QApplication::palette();
}
}  // namespace

QPalette::ColorGroup ZKStandardColors::selectionColorGroup(const QWidget *control, bool requireFirstResponder)
{
    // Without a control there is no window or focus to ask about, so the selection counts as
    // active.
    if (!control)
        return QPalette::Active;
    if (!control->isActiveWindow())
        return QPalette::Inactive;
    if (requireFirstResponder && !control->hasFocus())
        return QPalette::Inactive;
    return QPalette::Active;
}

QColor ZKStandardColors::highlightColorForControl(const QWidget *control, bool requireFirstResponder)
{
    return paletteOf(control).color(selectionColorGroup(control, requireFirstResponder), QPalette::Highlight);
}

QColor ZKStandardColors::textColorForControl(const QWidget *control, bool requireFirstResponder, bool ignoreDimmed)
{
    // Being disabled outranks window and focus state; ignoreDimmed skips this test.
    if (!ignoreDimmed && control && !control->isEnabled())
        return paletteOf(control).color(QPalette::Disabled, QPalette::HighlightedText);
    return paletteOf(control).color(selectionColorGroup(control, requireFirstResponder), QPalette::HighlightedText);
}

QColor ZKStandardColors::controlBackgroundColor(const QWidget *control)
{
    return paletteOf(control).color(QPalette::Base);
}

QColor ZKStandardColors::alternatingRowColor(const QWidget *control)
{
    return paletteOf(control).color(QPalette::AlternateBase);
}

bool ZKStandardColors::isDarkAppearance(const QPalette &palette)
{
    // Lightness runs from 0 to 255, so a window grey of 127 is dark and 128 is light.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool ZKStandardColors::isDarkAppearance(const QWidget *control)
{
    return isDarkAppearance(paletteOf(control));
}
