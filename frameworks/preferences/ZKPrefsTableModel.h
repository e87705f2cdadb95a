#pragma once
// One row of the Features table: the sub-pane's number (its place in the table of sub-panes, the
// value kept in the defaults), its name and its icons (16 and 32 points).

#include <QIcon>
#include <QString>
#include <memory>

class ZKPrefsTableModel {
public:
    static constexpr int kFeatureCount = 12;

    static std::shared_ptr<ZKPrefsTableModel> model(int identifier);
    // The sub-pane's name, translated; "????" for a number outside 0–11.
    static QString nameForID(int identifier);
    // The sub-pane's icon at `size` points; a null icon (and a log line) when there is none.
    static QIcon imageForID(int identifier, int size);

    int identifier = 0;
    QString name;
    QIcon image;        // 16 points
    QIcon largeImage;   // 32 points
};
