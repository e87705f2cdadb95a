#pragma once
// Syntax colouring of source text with GNU source-highlight: the language is found by the file's
// name, the colours come from a style file (the theme); "" is our own light theme.

#include <QString>
#include <QStringList>

class QOSyntaxHighlighter {
public:
    // The themes: "" (ours) first, then the style files source-highlight installs, by name.
    static QStringList availableStyles();
    // Where source-highlight keeps its language and style files.
    static QString dataDirectory();
};
