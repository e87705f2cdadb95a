#pragma once
// Syntax colouring of source text with GNU source-highlight: the language is found by the file's
// name, the colours come from a style file (the theme); "" is our own light theme. Colouring runs
// on any thread and hands the coloured ranges over in batches.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <functional>

class QOSyntaxHighlighter {
public:
    // Ranges are handed over this many at a time.
    static constexpr int kBatchSize = 300;

    // A coloured stretch of the text: its place (in UTF-16 units) and its format in the theme.
    struct Range {
        int start = 0;
        int length = 0;
        int format = 0;
    };
    struct Theme {
        QList<QTextCharFormat> formats;   // by the indices of Range::format
        QHash<QString, int> elements;     // source-highlight's element names to formats
        QColor background;
        QColor foreground;
    };

    // The themes: "" (ours) first, then the style files source-highlight installs, by name.
    static QStringList availableStyles();
    // Where source-highlight keeps its language and style files.
    static QString dataDirectory();
    // The language definition source-highlight has for a file of that name; "" when none.
    static QString languageForFileName(const QString &fileName);
    // The theme of that name (an unknown or unreadable one: ours) over `font`.
    static Theme theme(const QString &name, const QFont &font);
    // Colours `text` in `language`, handing the ranges to `batch` in order, kBatchSize at a time;
    // stops as soon as `stopped` answers true. False when the language cannot be read.
    static bool highlight(const QString &language, const QString &text, const Theme &theme,
                          const std::function<void(QList<Range> &&)> &batch, const std::function<bool()> &stopped);
};
