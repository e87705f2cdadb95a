/*
 * Shows a large icon and up to four lines of facts for a file or folder. The constructor builds
 * one fixed view, and acceptsDesc refills the same labels for each item. It also records the
 * preview kind in the shared settings, whose notification lets the settings pane choose its
 * options. The work is done before acceptsDesc returns.
 */
#include "QOQuickLookPreViewController.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 128;

QString tr(const char *text)
{
    return QCoreApplication::translate("QOQuickLookPreViewController", text);
}
} // namespace

QOQuickLookPreViewController::QOQuickLookPreViewController(QOModulePluginHost *, std::shared_ptr<QOPreviewSettings> settings)
    : m_settings(std::move(settings))
    , m_view(new QWidget)
{
    m_view->setObjectName(QStringLiteral("QOQuickLookView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->addStretch(1);
    m_icon = new QLabel(m_view);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    // The position decides the meaning: 0 name, 1 kind, 2 size, 3 date. Only the name is bold and
    // wraps.
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(m_view);
        label->setAlignment(Qt::AlignCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (i == 0) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            label->setWordWrap(true);
        }
        layout->addWidget(label);
        m_facts << label;
    }
    layout->addStretch(1);
}

QOQuickLookPreViewController::~QOQuickLookPreViewController()
{
    // The guarded pointer is null if the view was already destroyed, for example by its parent
    // widget, and the delete then does nothing.
    delete m_view.data();
}

QWidget *QOQuickLookPreViewController::view()
{
    return m_view;
}

QStringList QOQuickLookPreViewController::facts() const
{
    QStringList out;
    // Empty lines are left out, so a folder, which has no size, gives at most three entries.
    for (const QPointer<QLabel> &l : m_facts)
        if (l && !l->text().isEmpty())
            out << l->text();
    return out;
}

bool QOQuickLookPreViewController::acceptsDesc(const ZKFileDescPtr &desc)
{
    // A null description is the only one refused.
    if (!desc)
        return false;
    if (desc->isMovie())
        m_settings->setPreviewTag(QOPreviewSettings::Movie);
    else if (desc->isAudio())
        m_settings->setPreviewTag(QOPreviewSettings::Audio);
    else
        m_settings->setPreviewTag(QOPreviewSettings::Other);
    const QMimeType type = desc->mimeType();
    // Falls back step by step: the icon of the exact type, that of its general class, then a plain
    // folder or text icon.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(desc->isDirectory() ? QStringLiteral("folder") : QStringLiteral("text-x-generic"));
    m_icon->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize), m_view->devicePixelRatioF()));
    const QLocale locale;
    m_facts[0]->setText(desc->displayName());
    m_facts[1]->setText(type.comment());
    // Setting an empty string matters, because the label would otherwise keep the size of the item
    // shown before.
    m_facts[2]->setText(desc->isDirectory() ? QString() : locale.formattedDataSize(qint64(desc->size())));
    const QDateTime date = desc->modificationDate();
    m_facts[3]->setText(date.isValid() ? tr("Modified: %1").arg(locale.toString(date, QLocale::ShortFormat)) : QString());
    selectOwnTab();
    return true;
}

void QOQuickLookPreViewController::stopProcessingAndView(bool)
{
}
