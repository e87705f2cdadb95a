#pragma once
// The file-operations module's view in its pane: empty for now.

#include <QWidget>

class QOFileOperationsMainViewController : public QWidget {
    Q_OBJECT
public:
    explicit QOFileOperationsMainViewController(QWidget *parent = nullptr);
};
