// The preference panes, medians of interleaved rounds: the time to make a pane and paint it once
// (offscreen, the application's factory settings registered) beside a bare QWidget with controls
// of the same kinds and number in a plain layout, made and painted the same way.
// Target: at most 1.5 times. The application pop-ups list the desktop's applications off the main
// thread, so a pane never waits for them. Prints figures and ratios; no pass or fail.
//
// Usage: bench_prefs [rounds, default 15]

#include "BenchStats.h"
#include "OmbrixAppController.h"
#include "TemporaryHome.h"
#include "QOFileOperationPrefsView.h"
#include "QOLabelsPrefsView.h"
#include "ZKAppearancePrefsView.h"
#include "ZKBrowserPrefsView.h"
#include "ZKCompressionPrefsView.h"
#include "ZKDesktopPrefsView.h"
#include "ZKDropboxPrefsView.h"
#include "ZKFileComparisonPrefsView.h"
#include "ZKGeneralPrefsView.h"
#include "ZKNetworkPrefsView.h"
#include "ZKPreviewPrefsView.h"
#include "ZKTerminalPrefsView.h"
#include "ZKTextEditorPrefsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
// A bare widget with a control of the same kind for each control of `pane`.
QWidget *bareLike(const QWidget *pane)
{
    auto *bare = new QWidget;
    auto *layout = new QVBoxLayout(bare);
    // The search is recursive, so controls nested in group boxes or tab pages are found too; their
    // copies all land side by side in the one vertical layout.
    for (const QWidget *w : pane->findChildren<QWidget *>()) {
        QWidget *copy = nullptr;
        // The casts also match subclasses, so a pane's customised check box is stood in for by a
        // plain QCheckBox. The kinds tested here don't derive from one another, so the order of
        // the branches doesn't affect the result.
        if (auto *box = qobject_cast<const QCheckBox *>(w))
            copy = new QCheckBox(box->text());
        else if (auto *radio = qobject_cast<const QRadioButton *>(w))
            copy = new QRadioButton(radio->text());
        else if (auto *popUp = qobject_cast<const QComboBox *>(w)) {
            auto *c = new QComboBox;
            // The entries are copied because a combo box's size hint, and so the layout work,
            // depends on their text.
            for (int i = 0; i < popUp->count(); ++i)
                c->addItem(popUp->itemText(i));
            copy = c;
        } else if (qobject_cast<const QDoubleSpinBox *>(w))
            copy = new QDoubleSpinBox;
        else if (qobject_cast<const QSpinBox *>(w))
            copy = new QSpinBox;
        else if (qobject_cast<const QLineEdit *>(w))
            copy = new QLineEdit;
        else if (qobject_cast<const QSlider *>(w))
            copy = new QSlider(Qt::Horizontal);
        else if (auto *button = qobject_cast<const QPushButton *>(w))
            copy = new QPushButton(button->text());
        else if (auto *label = qobject_cast<const QLabel *>(w))
            copy = new QLabel(label->text());
        else if (qobject_cast<const QAbstractItemView *>(w))
            copy = new QTableWidget(4, 2);
        else if (auto *group = qobject_cast<const QGroupBox *>(w))
            copy = new QGroupBox(group->title());
        // Widgets of other kinds, such as plain containers and scroll bars, leave the pointer null
        // and add nothing. Adding a copy to the layout makes it a child of the bare widget, which
        // then deletes it.
        if (copy)
            layout->addWidget(copy);
    }
    return bare;
}

// Times one widget from construction to its first painted image. The factory must return a new
// heap widget without an owner on each call, because it is deleted here.
double firstPaintMs(const std::function<QWidget *()> &make)
{
    QElapsedTimer t;
    t.start();
    QWidget *w = make();
    // The widget is never shown, so it gets its preferred size explicitly; asking for the hint
    // also makes the layout measure its controls within the timed span.
    w->resize(w->sizeHint());
    // Renders the widget and its children into a pixmap that is thrown away, which forces the
    // pending layout and a full paint without a window or an event loop.
    w->grab();
    // Read before the delete, so that tearing the widget down isn't counted.
    const double ms = t.nsecsElapsed() / 1e6;
    delete w;
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    std::setlocale(LC_ALL, "C");
    // Has to be set before the QApplication is constructed, which is when the platform plugin is
    // chosen. It replaces any value from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application object, so the folder is removed only after that object is
    // destroyed.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    pointHomeAndXdgFoldersAt(QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    // At least one round: an argument of 0 or one that isn't a number gives 1, so the medians have
    // a value to work on.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    OmbrixAppController::registerFactoryDefaults();

    struct Pane {
        QString name;
        std::function<QWidget *()> make;
    };
    const QList<Pane> panes = {
        {QStringLiteral("General"), [] { return new ZKGeneralPrefsView; }},
        {QStringLiteral("Browser"), [] { return new ZKBrowserPrefsView; }},
        {QStringLiteral("Appearance"), [] { return new ZKAppearancePrefsView; }},
        {QStringLiteral("Compression"), [] { return new ZKCompressionPrefsView; }},
        {QStringLiteral("Network"), [] { return new ZKNetworkPrefsView; }},
        {QStringLiteral("Text Editor"), [] { return new ZKTextEditorPrefsView; }},
        {QStringLiteral("Desktop"), [] { return new ZKDesktopPrefsView; }},
        {QStringLiteral("Labels"), [] { return new QOLabelsPrefsView; }},
        {QStringLiteral("Preview"), [] { return new ZKPreviewPrefsView; }},
        {QStringLiteral("Terminal"), [] { return new ZKTerminalPrefsView; }},
        {QStringLiteral("File Operation"), [] { return new QOFileOperationPrefsView; }},
        {QStringLiteral("File Comparison"), [] { return new ZKFileComparisonPrefsView; }},
        {QStringLiteral("Dropbox"), [] { return new ZKDropboxPrefsView; }},
    };
    std::printf("%-18s %12s %12s %8s\n", "pane", "pane ms", "bare ms", "ratio");
    for (const Pane &pane : panes) {
        // Untimed, and kept for all rounds of this pane as the pattern the bare widgets are copied
        // from. It also means that the first timed pane is not the first of its kind to be
        // constructed.
        std::unique_ptr<QWidget> sample(pane.make());
        std::vector<double> paneTimes, bareTimes;
        for (int r = 0; r < rounds; ++r) {
            paneTimes.push_back(firstPaintMs(pane.make));
            // The bare time includes walking the sample's children and copying their texts, as
            // this happens inside the factory.
            bareTimes.push_back(firstPaintMs([&] { return bareLike(sample.get()); }));
        }
        const double p = median(paneTimes), b = median(bareTimes);
        // The ratio is taken between the two medians, not per round: 12 ms against 8 ms prints
        // 1.50. A bare median of zero prints 0.00 instead of dividing by it.
        std::printf("%-18s %12.2f %12.2f %8.2f\n", qPrintable(pane.name), p, b, b > 0 ? p / b : 0.0);
    }
    return 0;
}
