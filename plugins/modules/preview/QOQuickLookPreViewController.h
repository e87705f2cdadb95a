#pragma once
// The catch-all previewer, asked last: it takes every item that reaches it and shows its icon
// large, with its name, kind, size and date of modification. Folders, films, sounds and anything
// the other previewers refused come here.

#include "QOPreViewController.h"
#include "QOPreviewSettings.h"

#include <QPointer>

#include <memory>

class QOModulePluginHost;
#include <QLabel>

class QOQuickLookPreViewController : public QOPreViewController {
public:
    QOQuickLookPreViewController(QOModulePluginHost *host, std::shared_ptr<QOPreviewSettings> settings);
    ~QOQuickLookPreViewController() override;

    QWidget *view() override;
    bool acceptsDesc(const ZKFileDescPtr &desc) override;
    void stopProcessingAndView(bool dropView) override;

    // The lines shown under the icon: name, kind, size, date.
    QStringList facts() const;

private:
    std::shared_ptr<QOPreviewSettings> m_settings;
    QPointer<QWidget> m_view;
    QPointer<QLabel> m_icon;
    QList<QPointer<QLabel>> m_facts;
};
