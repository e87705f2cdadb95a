#pragma once
// The file-operations module: a view and its own settings record, and no optional member but
// settings(). Made for an identifier, it takes the record of that identifier (a new one under that
// identifier when there is none); made as a copy, it takes a new record and its identifier.

#include "QOModulePlugin.h"

#include <QPointer>

class QOFileOperationsMainViewController;
class QOFileOperationsSettings;

class QOTransferpane final : public QOModulePlugin {
public:
    QOTransferpane(const QString &identifier, QOModulePluginHost *host, bool copied);
    ~QOTransferpane() override;

    QString identifier() const override { return m_identifier; }
    QWidget *mainViewController() override;
    unsigned optionalMembers() const override { return Settings; }
    QOSettings *settings() const override;
    QOModulePluginHost *host() const { return m_host; }

private:
    QString m_identifier;
    QOModulePluginHost *m_host;
    std::shared_ptr<QOFileOperationsSettings> m_settings;
    QPointer<QOFileOperationsMainViewController> m_main;
};
