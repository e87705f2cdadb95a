#pragma once
// Posted with a window's options model as its object just before the model is saved: whoever
// keeps part of the window's state (the document, the panes' container) writes it into the model.

#include <QString>

inline const QString kZKFileBrowserDocumentOptionsMgrNotification = QStringLiteral("kZKFileBrowserDocumentOptionsMgrNotification");
