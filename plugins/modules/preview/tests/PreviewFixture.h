#pragma once
// A preview pane over a host whose selection the test sets, in a temporary settings store, and a
// folder of small real files of each kind the pane tells apart.

#include "QOModulePluginHost.h"
#include "QOPeekpane.h"
#include "StandInModules.h"
#include "TestDir.h"

#include <QApplication>
#include <QBuffer>
#include <QAbstractButton>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

class FakeHost : public QOModulePluginHost {
public:
    bool info = false;
    bool inspector = false;
    ZKFileDescList selection;
    ZKFileDescPtr folder;
    int asked = 0;
    bool hostsInfoModules() const override { return info; }
    bool hostsInspectorModules() const override { return inspector; }
    ZKFileDescList selectedItemsInWindow(QWidget *, quint16) override
    {
        ++asked;
        return selection;
    }
    ZKFileDescPtr directoryInWindow(QWidget *, quint16) override { return folder; }
};

// A PDF of `pages` pages, each with its number written on it.
inline QByteArray pdfBytes(int pages)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i)
            writer.newPage();
        p.drawText(100, 100, QStringLiteral("Page %1").arg(i + 1));
    }
    p.end();
    return out;
}

inline QByteArray pngBytes(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Answers every message box shown while it lives with the button `choose` names for it (an empty
// name leaves it open), and keeps what each box said.
class Answerer {
public:
    explicit Answerer(std::function<QString(QMessageBox *)> choose) : m_choose(std::move(choose))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            const QString title = m_choose(box);
            for (QAbstractButton *b : box->buttons())
                if (b->text() == title) {
                    m_seen << box->text();
                    b->click();
                    return;
                }
        });
        m_timer.start();
    }
    const QStringList &seen() const { return m_seen; }

private:
    std::function<QString(QMessageBox *)> m_choose;
    QTimer m_timer;
    QStringList m_seen;
};

class PreviewFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(store.started());
        module = std::make_unique<QOPeekpane>(QStringLiteral("7E57AB1E-0000-4000-8000-0000000000A1"), &host, false);
        pane = module->mainView();
        pane->resize(400, 400);
    }
    void TearDown() override { module.reset(); }

    ZKFileDescPtr file(const QString &name, const QByteArray &content) { return ZKFileDesc::descNoResolve(dir.file(name, content)); }
    ZKFileDescPtr fifo(const QString &name)
    {
        const QString path = dir.abs(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return ZKFileDesc::descNoResolve(path);
    }
    // Shows the pane (active from then on) and sends it the first selection.
    void show()
    {
        pane->show();
        pane->updateSelectionWithBrowserID(0);
    }
    void select(const ZKFileDescList &items)
    {
        host.selection = items;
        module->browserEventOfType(1, 0);
    }
    // Lets the previewers' work and completions run to their end.
    void settle()
    {
        for (int i = 0; i < 50; ++i) {
            QTest::qWait(10);
            QCoreApplication::processEvents();
        }
    }
    QString shownPage() const { return pane->currentWidget() ? pane->currentWidget()->objectName() : QString(); }
    quint64 tag() const { return pane->settings()->previewTag(); }

    TestDir dir;
    TemporarySettingsStore store{dir.abs(QStringLiteral("Settings"))};
    FakeHost host;
    std::unique_ptr<QOPeekpane> module;
    QOPreviewMainViewController *pane = nullptr;
};
