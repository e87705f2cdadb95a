/*
 * Puts the folder question either through a replaceable chooser or through a Qt dialog that
 * deletes itself on closing, and returns at once in the dialog's case; the answer arrives through
 * the callback.
 */
#include "ZKChooseDestinationPanel.h"

#include "ZKLocalizedString.h"

#include <QFileDialog>
#include <QPointer>

namespace {
ZKChooseDestinationPanel::Chooser &chooser()
{
    static ZKChooseDestinationPanel::Chooser c;
    return c;
}
} // namespace

void ZKChooseDestinationPanel::setChooser(Chooser c) { chooser() = std::move(c); }

void ZKChooseDestinationPanel::chooseDestination(const QString &startPath, QWidget *window, bool showInvisibleFiles, Done done)
{
    // An installed chooser takes over entirely, including the duty to call "done".
    if (chooser()) {
        chooser()(startPath, window, showInvisibleFiles, std::move(done));
        return;
    }
    auto *dialog = new QFileDialog(window, ZKLocalizedString(QStringLiteral("Choose Destination")), startPath);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLabelText(QFileDialog::Accept, ZKLocalizedString(QStringLiteral("Choose")));
    if (showInvisibleFiles)
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // fileSelected is not emitted on cancelling, so "done" is then never called. The callback is
    // copied into the connection, which ends with the dialog.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done](const QString &path) {
        if (!path.isEmpty())
            done(path);
    });
    dialog->open();
}
