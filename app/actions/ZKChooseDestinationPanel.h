#pragma once
// Asks for a folder to copy or move items into: a folder dialog, window-modal on `window` (a
// sheet) or application-modal without one, starting in `startPath`, showing hidden items when the
// browser shows them. `done` gets the chosen folder's path, only when the person chose one.
// How the question is put can be replaced (tests answer it at once). Main thread.

#include <QString>
#include <functional>

class QWidget;

class ZKChooseDestinationPanel {
public:
    using Done = std::function<void(const QString &path)>;
    using Chooser = std::function<void(const QString &startPath, QWidget *window, bool showInvisibleFiles, Done done)>;

    static void chooseDestination(const QString &startPath, QWidget *window, bool showInvisibleFiles, Done done);
    // An empty chooser puts the folder dialog back.
    static void setChooser(Chooser chooser);
};
