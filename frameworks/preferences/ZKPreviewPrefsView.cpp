/*
 * Lays out a form with the font and encoding buttons above a column of check boxes, each bound to
 * its default as it is made. The constructor is all there is: the bindings carry later changes in
 * both directions, so no slot or save step is needed here.
 */
#include "ZKPreviewPrefsView.h"

#include "ZKEncodingPopUpButton.h"
#include "ZKFontButton.h"
#include "ZKPrefsBinding.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QVBoxLayout>

ZKPreviewPrefsView::ZKPreviewPrefsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewView"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_font = ZKFontButton::bindToKey(this, QStringLiteral("preview_font"));
    form->addRow(tr("Text font:"), m_font);
    m_encoding = ZKEncodingPopUpButton::bindToKey(this, QStringLiteral("kPreviewEncoding"));
    form->addRow(tr("Text encoding:"), m_encoding);
    layout->addLayout(form);
    // The key says "ignore" and the title says "show", hence the inverted box: ticking it stores
    // false.
    layout->addWidget(ZKPrefsBinding::invertedCheckBox(this, QStringLiteral("kIgnoreRTF"), tr("Show RTF formatting")));
    layout->addWidget(ZKPrefsBinding::invertedCheckBox(this, QStringLiteral("kIgnoreHTML"), tr("Show HTML formatted")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("autoPlayMoviesInPreview"), tr("Play movies at once")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("QLEnableTextSelection"), tr("Text in previews can be selected")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("QLEnableXRayFolders"), tr("Show the contents of folders")));
    layout->addWidget(ZKPrefsBinding::checkBox(this, QStringLiteral("kOpenImageFilesInImageViewer"),
                                               tr("Open images in Ombrix's image viewer")));
    layout->addStretch(1);
    // Must come last, as the size hint counts only what has been added. A hint of 380 by 260
    // becomes 440 by 260; a wider one is kept. The window takes its size from this.
    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
}
