// Inline previews over a real folder in a window on the offscreen platform: which items get one
// and when they all go, the play button's hover and the right click, a sound playing, a film's
// frames reaching its video surface and media that cannot be played, a PDF document's pages, a playing item deleted, and the number of
// previews kept while scrolling past many films. Media tests check the player's states and
// errors, never sound: no audio device is needed.

#include "DiscIcons.h"
#include "IconBrowser.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKBaseViewDataMgr.h"
#include "ZKDocumentPreviewView.h"
#include "ZKIconInlinePreview.h"
#include "ZKIconView.h"
#include "ZKIconViewController.h"
#include "ZKIconViewOptionsModel.h"
#include "ZKImageButton.h"
#include "ZKMediaPreviewView.h"
#include "ZKNotificationCenter.h"
#include "ZKPreviewViewMgr.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Appends v to d in little-endian byte order, as RIFF files hold their numbers.
template <typename T>
void appendLittleEndian(QByteArray &d, T v)
{
    char b[sizeof(T)];
    qToLittleEndian(v, b);
    d.append(b, sizeof(T));
}

// A mono 16-bit WAV of a square wave, `seconds` long at 8 kHz.
QByteArray wav(int seconds)
{
    const quint32 rate = 8000, samples = rate * quint32(seconds);
    QByteArray d;
    auto u32 = [&](quint32 v) { appendLittleEndian(d, v); };
    auto u16 = [&](quint16 v) { appendLittleEndian(d, v); };
    d += "RIFF";
    u32(36 + samples * 2);
    d += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    d += "data";
    u32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        u16(quint16(qint16((i / 20) % 2 ? 8000 : -8000)));
    return d;
}

// An AVI film of Motion-JPEG frames of one colour: `frames` frames of `size` at `fps` frames a
// second (avidemux and jpegdec of the GStreamer plug-ins play it; no encoder is needed).
QByteArray mjpegAvi(QSize size, int frames, int fps, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 90);
    }
    if (jpeg.size() % 2)
        jpeg.append('\0');   // chunks are padded to an even length
    QByteArray d;
    auto u32 = [&](quint32 v) { appendLittleEndian(d, v); };
    auto u16 = [&](quint16 v) { appendLittleEndian(d, v); };
    const quint32 w = quint32(size.width()), h = quint32(size.height()), n = quint32(frames);
    const quint32 frameChunk = 8 + quint32(jpeg.size());
    d += "RIFF";
    u32(0);   // the file's length, set at the end
    d += "AVI LIST";
    u32(4 + (8 + 56) + (12 + (8 + 56) + (8 + 40)));
    d += "hdrlavih";
    u32(56);
    u32(quint32(1000000 / fps));
    u32(quint32(jpeg.size()) * quint32(fps));
    u32(0);
    u32(0x10);   // has an index
    u32(n);
    u32(0);
    u32(1);      // one stream
    u32(quint32(jpeg.size()));
    u32(w);
    u32(h);
    for (int i = 0; i < 4; ++i)
        u32(0);
    d += "LIST";
    u32(4 + (8 + 56) + (8 + 40));
    d += "strlstrh";
    u32(56);
    d += "vidsMJPG";
    u32(0);
    u16(0);
    u16(0);
    u32(0);
    u32(1);
    u32(quint32(fps));
    u32(0);
    u32(n);
    u32(quint32(jpeg.size()));
    u32(0xffffffff);
    u32(0);
    u16(0);
    u16(0);
    u16(quint16(w));
    u16(quint16(h));
    d += "strf";
    u32(40);
    u32(40);
    u32(w);
    u32(h);
    u16(1);
    u16(24);
    d += "MJPG";
    u32(w * h * 3);
    for (int i = 0; i < 4; ++i)
        u32(0);
    d += "LIST";
    u32(4 + n * frameChunk);
    d += "movi";
    for (quint32 i = 0; i < n; ++i) {
        d += "00dc";
        u32(quint32(jpeg.size()));
        d += jpeg;
    }
    d += "idx1";
    u32(16 * n);
    for (quint32 i = 0; i < n; ++i) {
        d += "00dc";
        u32(0x10);                  // a key frame
        u32(4 + i * frameChunk);    // from the "movi" tag
        u32(quint32(jpeg.size()));
    }
    qToLittleEndian(quint32(d.size() - 8), d.data() + 4);
    return d;
}

// A PDF of pages filled with the colours, one page each.
void writePDF(const QString &path, const QList<QColor> &pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A6));
    writer.setResolution(72);
    QPainter p(&writer);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        p.fillRect(QRect(0, 0, writer.width(), writer.height()), pages[i]);
    }
}

class InlinePreviewTest : public ::testing::Test {
protected:
    DiscIcons icons;
    TestDir d;
    QWidget window;
    TestWindowDocument document;
    std::unique_ptr<IconBrowser> browser;
    ZKIconViewController *vc = nullptr;
    ZKIconView *view = nullptr;
    ZKPreviewViewMgr *mgr = nullptr;

    void SetUp() override
    {
        d.file("song.wav", wav(20));
        d.file("broken.wav", "RIFF\x10\0\0\0WAVEnothing of a sound here");
        d.file("film.mp4", QByteArray(4096, 'x'));
        writePDF(d.abs("pages.pdf"), {Qt::red, Qt::green, Qt::blue});
        d.file("broken.pdf", "%PDF-1.4\n1 0 obj <<\ncut here");
        d.file("note.txt", "text");
        showFolder(6);
    }
    void showFolder(qsizetype count, QSize size = QSize(900, 900))
    {
        browser = std::make_unique<IconBrowser>(3);
        vc = browser->iconViewController();
        view = vc->iconView();
        mgr = view->previewMgr();
        auto options = vc->iconViewOptionsModel();
        options->setIconSize(64);
        options->setShowIconPreview(true);
        options->setEnableInlinePreview(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser->containingView());
        document.current = browser.get();
        document.browsers = {browser.get()};
        ZKResponderChain::setWindowDocument(&window, &document);
        window.resize(size);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        browser->setServerRequest(requestFor(d.path()), nullptr);
        ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == count; }));
        settle();
    }
    // The listing is complete and its last delivery shown (each new list makes new previews).
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return !vc->dataMgr()->busy(); }));
        QTest::qWait(300);
    }
    void TearDown() override
    {
        ZKResponderChain::setWindowDocument(&window, nullptr);
        browser.reset();
    }
    qsizetype indexOf(const QString &name) const
    {
        for (qsizetype i = 0; i < view->numberOfItems(); ++i)
            if (view->itemAtIndex(i)->desc()->name() == name)
                return i;
        return -1;
    }
    ZKIconInlinePreview *preview(const QString &name) const { return mgr->previewAtIndex(indexOf(name)); }
    QStringList previewNames() const
    {
        QStringList out;
        for (qsizetype i : mgr->previewIndexes())
            out << view->itemAtIndex(i)->desc()->name();
        out.sort();
        return out;
    }
    ::testing::AssertionResult waitForPreviews(int count)
    {
        if (waitUntil([&] { return mgr->numberOfPreviews() == count; }))
            return ::testing::AssertionSuccess();
        const auto options = vc->iconViewOptionsModel();
        return ::testing::AssertionFailure()
               << mgr->numberOfPreviews() << " previews; icon size " << view->imager().iconSize() << ", inline "
               << options->enableInlinePreview() << ", icon previews " << vc->dataMgr()->serverSettings()->showIconPreview()
               << ", visible " << view->visibleItemIndexes().size();
    }
    // Drops the widgets whose deletion was posted.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

bool mediaBackendMissing()
{
    QMediaPlayer probe;
    return !probe.isAvailable();
}

} // namespace

TEST_F(InlinePreviewTest, FilmsSoundsAndDocumentsGetPreviewsThatGoWithTheSizeTheOptionsAndTheList)
{
    const QStringList previewable{"broken.pdf", "broken.wav", "film.mp4", "pages.pdf", "song.wav"};
    ASSERT_TRUE(waitForPreviews(5));
    EXPECT_EQ(previewNames(), previewable);
    // Each lies over its item's cell, the icon rectangle inside it; only the icon takes the pointer.
    for (const QString &name : previewable) {
        ZKIconInlinePreview *p = preview(name);
        const qsizetype index = indexOf(name);
        QRectF icon, text;
        view->getRectsForItemAtIndex(index, &icon, &text, nullptr);
        const QPointF origin = view->viewportPointForContentPoint(view->itemFrameAtIndex(index).topLeft());
        EXPECT_EQ(p->parentWidget(), view->viewport()) << qPrintable(name);
        EXPECT_EQ(p->geometry(), QRectF(origin, view->itemFrameAtIndex(index).size()).toAlignedRect()) << qPrintable(name);
        EXPECT_EQ(p->iconRect(), icon.translated(-view->itemFrameAtIndex(index).topLeft())) << qPrintable(name);
        EXPECT_TRUE(p->mask().contains(p->iconRect().center().toPoint()));
        EXPECT_FALSE(p->mask().contains(text.translated(-view->itemFrameAtIndex(index).topLeft()).center().toPoint()));
        EXPECT_EQ(p->item(), view->itemAtIndex(index));
        EXPECT_EQ(p->browserID(), 3);
        EXPECT_FALSE(p->isPreviewing());
    }
    // Asked again for the same items: the same widgets.
    QList<QPointer<ZKIconInlinePreview>> before;
    for (const QString &name : previewable)
        before << preview(name);
    view->updateInlinePreviews();
    for (int i = 0; i < previewable.size(); ++i)
        EXPECT_EQ(preview(previewable[i]), before[i].data());

    struct Step {
        const char *what;
        std::function<void()> change;
        int previews;
    };
    auto options = vc->iconViewOptionsModel();
    const Step steps[] = {
        {"icons of 63", [&] { options->setIconSize(63); }, 0},
        {"icons of 64", [&] { options->setIconSize(64); }, 5},
        {"inline previews off", [&] { options->setEnableInlinePreview(false); }, 0},
        {"inline previews on", [&] { options->setEnableInlinePreview(true); }, 5},
        {"icon previews off", [&] { options->setShowIconPreview(false); }, 0},
        {"icon previews on", [&] { options->setShowIconPreview(true); }, 5},
    };
    for (const Step &step : steps) {
        step.change();
        EXPECT_TRUE(waitForPreviews(step.previews)) << step.what << ": " << mgr->numberOfPreviews();
    }
    // A new listing (a file came) is a new item list: every preview is made again.
    before.clear();
    for (const QString &name : previewable)
        before << preview(name);
    d.file("tune.wav", wav(1));
    ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 7; }));
    ASSERT_TRUE(waitForPreviews(6));
    flushDeletes();
    for (int i = 0; i < previewable.size(); ++i)
        EXPECT_TRUE(before[i].isNull()) << qPrintable(previewable[i]);
}

TEST_F(InlinePreviewTest, ThePlayButtonShowsOverTheIconAndARightClickAsksForTheMenu)
{
    ASSERT_TRUE(waitForPreviews(5));
    ZKIconInlinePreview *p = preview("song.wav");
    ZKImageButton *button = p->startButton();
    EXPECT_EQ(button->alpha(), 0.0);
    EXPECT_EQ(button->geometry().center(), p->iconRect().center().toPoint());
    auto move = [&](QPointF at) {
        QMouseEvent event(QEvent::MouseMove, at, p->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(p, &event);
    };
    // Over the disc the button fades in; over the icon's transparent corner it fades out.
    move(p->iconRect().center() + QPointF(p->iconRect().width() / 4, 0));
    EXPECT_EQ(button->targetAlpha(), 1.0);
    EXPECT_TRUE(waitUntil([&] { return button->alpha() == 1.0; }));
    move(p->iconRect().topLeft() + QPointF(2, 2));
    EXPECT_EQ(button->targetAlpha(), 0.0);
    // The pointer can land on the button itself without crossing the icon first.
    QEnterEvent enter(button->rect().center(), p->mapTo(p->window(), button->geometry().center()), button->mapToGlobal(button->rect().center()));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->targetAlpha(), 1.0);
    move(p->iconRect().topLeft() + QPointF(2, 2));

    // A right click asks the host for its menu, with the window and the browser; nothing starts.
    QList<ZKNotification> posted;
    ZKObservation observing = ZKNotificationCenter::defaultCenter().addObserver(
        kZKInlinePreviewContextualMenuNotification, nullptr, [&](const ZKNotification &n) { posted << n; });
    const QPoint onIcon = (p->iconRect().center() + QPointF(p->iconRect().width() / 4, 0)).toPoint();
    QTest::mousePress(p, Qt::RightButton, {}, onIcon);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].object, &window);
    EXPECT_EQ(posted[0].userInfo.value(kZKInlinePreviewContextualMenuBrowserID).toUInt(), 3u);
    EXPECT_EQ(posted[0].userInfo.value(kZKInlinePreviewContextualMenuWindow).value<QObject *>(), &window);
    EXPECT_EQ(posted[0].userInfo.value(kZKInlinePreviewContextualMenuEvent).toPointF(), QPointF(p->mapToGlobal(onIcon)));
    EXPECT_EQ(button->alpha(), 0.0);
    EXPECT_FALSE(p->isPreviewing());
    // The icon view answers it with its menu about that item, as for a right click on the icon.
    ASSERT_NE(view->menu(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return view->menu()->isVisible(); }));
    EXPECT_EQ(view->selectionIndexes(), QList<qsizetype>{indexOf("song.wav")});
    view->menu()->close();
    // A left click on the icon beside the button is the host's: it selects the item.
    QTest::mouseClick(p, Qt::LeftButton, {}, onIcon);
    EXPECT_EQ(view->selectionIndexes(), QList<qsizetype>{indexOf("song.wav")});
    EXPECT_FALSE(p->isPreviewing());
}

TEST_F(InlinePreviewTest, SoundsPlayUnplayableMediaShowAnErrorAndADeletedItemEndsItsPreview)
{
    if (mediaBackendMissing())
        GTEST_SKIP() << "no Qt Multimedia backend is installed: media previews cannot play";
    ASSERT_TRUE(waitForPreviews(5));
    ZKIconInlinePreview *song = preview("song.wav");
    song->startButton()->click();
    ASSERT_TRUE(song->isPreviewing());
    auto *media = qobject_cast<ZKMediaPreviewView *>(song->previewView());
    ASSERT_NE(media, nullptr);
    // The player is a little smaller than the icon and one point to the right.
    const QRectF icon = song->iconRect();
    const double dx = icon.width() * ZKIconInlinePreview::kMediaInset, dy = icon.height() * ZKIconInlinePreview::kMediaInset;
    EXPECT_EQ(media->geometry(), icon.adjusted(dx, dy, -dx, -dy).translated(1, 0).toAlignedRect());
    ASSERT_TRUE(waitUntil([&] { return media->player()->playbackState() == QMediaPlayer::PlayingState && media->player()->position() > 0; }))
        << media->errorString().toStdString();
    EXPECT_TRUE(media->errorString().isEmpty());

    // Media that cannot be played say so in their preview; starting one stops the one playing.
    for (const char *name : {"broken.wav", "film.mp4"}) {
        ZKIconInlinePreview *bad = preview(name);
        bad->startButton()->click();
        EXPECT_FALSE(song->isPreviewing()) << name;
        auto *badMedia = qobject_cast<ZKMediaPreviewView *>(bad->previewView());
        ASSERT_NE(badMedia, nullptr) << name;
        ASSERT_TRUE(waitUntil([&] { return !badMedia->errorString().isEmpty(); })) << name;
        const auto labels = badMedia->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->isVisible() && l->text() == badMedia->errorString(); }))
            << name;
    }
    // A click on the view (not on a preview) stops every preview.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->viewport()->width() - 3, view->viewport()->height() - 3));
    EXPECT_FALSE(preview("film.mp4")->isPreviewing());

    // The sound is deleted while it plays: its preview ends.
    song->startButton()->click();
    media = qobject_cast<ZKMediaPreviewView *>(song->previewView());
    ASSERT_NE(media, nullptr);
    QPointer<QMediaPlayer> player = media->player();
    ASSERT_TRUE(waitUntil([&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
    QPointer<ZKIconInlinePreview> gone = song;
    ASSERT_TRUE(QFile::remove(d.abs("song.wav")));
    ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 5; }));
    EXPECT_TRUE(!player || player->playbackState() == QMediaPlayer::StoppedState);
    EXPECT_EQ(mgr->previewAtIndex(indexOf("song.wav")), nullptr);
    flushDeletes();
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(player.isNull());
}

TEST_F(InlinePreviewTest, AFilmPlaysItsFramesInPlace)
{
    if (mediaBackendMissing())
        GTEST_SKIP() << "no Qt Multimedia backend is installed: media previews cannot play";
    const QColor colour(40, 160, 220);
    d.file("clip.avi", mjpegAvi(QSize(160, 120), 40, 10, colour));
    ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 7; }));
    settle();
    ASSERT_TRUE(waitForPreviews(6));
    ZKIconInlinePreview *clip = preview("clip.avi");
    ASSERT_NE(clip, nullptr);
    clip->startButton()->click();
    ASSERT_TRUE(clip->isPreviewing());
    auto *media = qobject_cast<ZKMediaPreviewView *>(clip->previewView());
    ASSERT_NE(media, nullptr);
    auto *video = media->findChild<QVideoWidget *>();
    ASSERT_NE(video, nullptr) << "a film plays in a video surface";
    // The frames reach the surface: the picture in the middle of one is the film's colour.
    QImage frame;
    QObject::connect(video->videoSink(), &QVideoSink::videoFrameChanged, video, [&](const QVideoFrame &f) {
        if (f.isValid())
            frame = f.toImage();
    });
    ASSERT_TRUE(waitUntil([&] { return !frame.isNull(); }, 20000)) << media->errorString().toStdString();
    EXPECT_TRUE(media->errorString().isEmpty());
    EXPECT_EQ(media->player()->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(frame.size(), QSize(160, 120));
    // (JPEG and the decoder's colour conversion move each channel a little.)
    const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    EXPECT_LE(std::max({std::abs(middle.red() - colour.red()), std::abs(middle.green() - colour.green()),
                        std::abs(middle.blue() - colour.blue())}),
              24)
        << middle.name().toStdString();
    // Its length is the film's: 40 frames at 10 a second.
    EXPECT_TRUE(waitUntil([&] { return media->player()->duration() > 0; }));
    EXPECT_NEAR(double(media->player()->duration()), 4000.0, 200.0);
}

TEST_F(InlinePreviewTest, DocumentsShowAPageWithPreviousAndNext)
{
    ASSERT_TRUE(waitForPreviews(5));
    ZKIconInlinePreview *pages = preview("pages.pdf");
    pages->startButton()->click();
    auto *doc = qobject_cast<ZKDocumentPreviewView *>(pages->previewView());
    ASSERT_NE(doc, nullptr);
    // A document fills the icon's rectangle exactly.
    EXPECT_EQ(doc->geometry(), pages->iconRect().toAlignedRect());
    EXPECT_TRUE(doc->errorString().isEmpty());
    ASSERT_EQ(doc->pageCount(), 3);
    QToolButton *previous = nullptr, *next = nullptr;
    for (QToolButton *b : doc->findChildren<QToolButton *>())
        (b->arrowType() == Qt::LeftArrow ? previous : next) = b;
    ASSERT_TRUE(previous && next);
    struct Case {
        QToolButton *press;
        int page;
        QColor colour;
        bool previousEnabled, nextEnabled;
    };
    const Case cases[] = {
        {nullptr, 0, Qt::red, false, true},
        {next, 1, Qt::green, true, true},
        {next, 2, Qt::blue, true, false},
        {next, 2, Qt::blue, true, false},   // the last page stays
        {previous, 1, Qt::green, true, true},
        {previous, 0, Qt::red, false, true},
    };
    for (const Case &c : cases) {
        if (c.press)
            QTest::mouseClick(c.press, Qt::LeftButton);
        EXPECT_EQ(doc->currentPage(), c.page);
        EXPECT_EQ(previous->isEnabled(), c.previousEnabled) << c.page;
        EXPECT_EQ(next->isEnabled(), c.nextEnabled) << c.page;
        const QImage shot = doc->grab().toImage();
        ASSERT_FALSE(doc->pageImage().isNull()) << c.page;
        const QImage page = doc->pageImage();
        EXPECT_EQ(page.pixelColor(page.width() / 2, page.height() / 2), c.colour) << c.page;
        EXPECT_FALSE(shot.isNull());
    }
    // A damaged document says so, and starting it ends the other preview.
    ZKIconInlinePreview *broken = preview("broken.pdf");
    broken->startButton()->click();
    EXPECT_FALSE(pages->isPreviewing());
    auto *bad = qobject_cast<ZKDocumentPreviewView *>(broken->previewView());
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->errorString().isEmpty());
    EXPECT_EQ(bad->pageCount(), 0);
}

TEST(InlinePreviewScrollTest, PreviewsScrolledPastAreRemoved)
{
    DiscIcons icons;
    TestDir d;
    for (int i = 0; i < 400; ++i)
        d.file(QStringLiteral("clip-%1.mp3").arg(i, 3, 10, QLatin1Char('0')));
    QWidget window;
    TestWindowDocument document;
    IconBrowser browser(4);
    ZKIconViewController *vc = browser.iconViewController();
    ZKIconView *view = vc->iconView();
    auto options = vc->iconViewOptionsModel();
    options->setIconSize(64);
    options->setShowIconPreview(true);
    options->setEnableInlinePreview(true);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser.containingView());
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    browser.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->numberOfItems() == 400; }));
    ZKPreviewViewMgr *mgr = view->previewMgr();
    ASSERT_TRUE(waitUntil([&] { return mgr->numberOfPreviews() > 0; }));
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10 * view->viewport()->height());
    // Down and back up a third of a page at a time.
    int most = 0;
    auto step = [&](int value) {
        bar->setValue(value);
        QCoreApplication::processEvents();
        const QList<qsizetype> visible = view->visibleItemIndexes();
        EXPECT_LE(mgr->numberOfPreviews(), visible.size() + ZKPreviewViewMgr::kExtraPreviews) << value;
        for (qsizetype i : visible)
            EXPECT_NE(mgr->previewAtIndex(i), nullptr) << value << " " << i;
        most = std::max(most, mgr->numberOfPreviews());
    };
    const int third = std::max(1, view->viewport()->height() / 3);
    for (int v = 0; v <= bar->maximum(); v += third)
        step(v);
    for (int v = bar->maximum(); v >= 0; v -= third)
        step(v);
    EXPECT_GT(most, view->visibleItemIndexes().size());
    ZKResponderChain::setWindowDocument(&window, nullptr);
}
