/*
 * Creates the pane's empty view under a fixed object name.
 */
#include "QOFileOperationsMainViewController.h"

QOFileOperationsMainViewController::QOFileOperationsMainViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QOFileOperationsMainView"));
}
