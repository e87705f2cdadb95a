#pragma once
// The notice by which any code of the process has a text shown in a new text document:
//
//   ZKNotificationCenter::defaultCenter().post(kZKDisplayInTextEditorNotification, nullptr,
//                                              {{QStringLiteral("text"), report}});
//
// The text opens in an untitled, clean document in the user's fixed-pitch font at 13 points. A
// notice without a string under "text" is logged and shows nothing. A notice posted on another
// thread is shown on the main thread. The application installs the handler once at launch.

#include <QString>

inline const QString kZKDisplayInTextEditorNotification = QStringLiteral("ZKDisplayInTextEditorNotification");

class ZKDisplayInTextEditorNotificationHandler {
public:
    static constexpr double kFontSize = 13.0;
    // Starts listening for the notice (again calls change nothing).
    static void install();
    // Stops listening (tests).
    static void uninstall();
};
