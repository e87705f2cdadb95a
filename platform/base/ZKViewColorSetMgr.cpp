#include "ZKViewColorSetMgr.h"

#include <QGuiApplication>
#include <QPalette>

ZKViewColorSet ZKViewColorSetMgr::defaultSet() const
{
    const QPalette p = QGuiApplication::palette();
    const auto g = QPalette::Active;
    return ZKViewColorSet{p.color(g, QPalette::Text),          p.color(g, QPalette::WindowText),
                          p.color(g, QPalette::PlaceholderText), p.color(g, QPalette::Base),
                          p.color(g, QPalette::AlternateBase), p.color(g, QPalette::Mid)};
}
