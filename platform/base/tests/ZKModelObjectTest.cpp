/*
 * Exercises a model object's observers and its storage in user defaults through a small sample
 * class, then the archiving of ZKWindowStateModel. The storage tests write a value, read it back
 * through the class check and compare, and also feed in stored values that must be turned down.
 */
#include "ZKModelObject.h"
#include "ZKWindowStateModel.h"
#include "TestDir.h"

#include <gtest/gtest.h>

namespace {
// A model with a single observable integer. It is archived under "w" but observed as "width", so
// the two names are independent, and 7 stands in when the archive has no value.
class Sample : public ZKModelObject {
public:
    static QString staticClassName() { return QStringLiteral("Sample"); }
    static std::shared_ptr<Sample> fromCoder(const ZKKeyedUnarchiver &c)
    {
        auto s = std::make_shared<Sample>();
        s->m_width = c.decodeInteger(QStringLiteral("w"), 7);
        return s;
    }
    QStringList keyPaths() const override { return {QStringLiteral("width")}; }
    QString className() const override { return staticClassName(); }
    void encodeWithCoder(ZKKeyedArchiver &c) const override { c.encode(QStringLiteral("w"), m_width); }

    qint64 width() const { return m_width; }
    void setWidth(qint64 w) { m_width = w; didChangeValueForKey(QStringLiteral("width")); }
    // Announces a key that keyPaths() does not list, which observers must not hear.
    void setUnlisted() { didChangeValueForKey(QStringLiteral("unlisted")); }

private:
    qint64 m_width = 7;
};
} // namespace

TEST(ZKModelObject, ObserversHearListedKeysOncePerRegistration)
{
    Sample s;
    QStringList heard;
    int other = 0;
    // The address identifies the observer: registering again under it replaces the handler, and
    // removeObserver takes the same address.
    s.addObserver(&heard, [&](const ZKNotification &n) { heard << n.changedKeys(); });
    s.addObserver(&heard, [&](const ZKNotification &n) { heard << n.changedKeys(); });   // replaces, not doubles
    s.addObserver(&other, [&](const ZKNotification &) { ++other; });
    s.setWidth(3);
    s.setWidth(3);          // every set is reported
    s.setUnlisted();        // not a key path of the model
    EXPECT_EQ(heard, (QStringList{QStringLiteral("width"), QStringLiteral("width")}));
    s.removeObserver(&heard);
    s.setWidth(4);
    EXPECT_EQ(heard.size(), 2);
    // Two sets to 3 and one to 4; removing the other observer does not disturb this one.
    EXPECT_EQ(other, 3);
    EXPECT_EQ(s.observerCount(), 1);
}

TEST(ZKModelObject, SavesToAndLoadsFromUserDefaultsCheckingTheClass)
{
    TestDir d;
    // The defaults live in a file in the test's own directory.
    ZKUserDefaults defaults(d.abs(QStringLiteral("prefs.plist")));
    EXPECT_EQ(ZKModelObject::loadFromUserDefaults<Sample>(QStringLiteral("k"), defaults), nullptr);
    Sample s;
    s.setWidth(42);
    s.saveToUserDefaults(QStringLiteral("k"), defaults);
    auto back = ZKModelObject::loadFromUserDefaults<Sample>(QStringLiteral("k"), defaults);
    ASSERT_TRUE(back);
    // 42 differs from the default 7, so the value must have come from the store.
    EXPECT_EQ(back->width(), 42);

    // A proper archive map that names another class is refused, as is the plain string further
    // down.
    defaults.setObject(QStringLiteral("k"), QVariantMap{{QStringLiteral("$class"), QStringLiteral("Other")}});
    EXPECT_EQ(ZKModelObject::loadFromUserDefaults<Sample>(QStringLiteral("k"), defaults), nullptr);
    defaults.setObject(QStringLiteral("k"), QStringLiteral("garbage"));
    EXPECT_EQ(ZKModelObject::loadFromUserDefaults<Sample>(QStringLiteral("k"), defaults), nullptr);
}

TEST(ZKWindowStateModel, ArchivesFrameAndState)
{
    ZKWindowStateModel m;
    EXPECT_FALSE(m.hasFrame());
    m.setFrame(QRectF(10, 20, 800, 600));
    m.setState(QByteArray("\x01\x02", 2));
    auto coder = ZKKeyedUnarchiver::open(m.archive().archive(), ZKWindowStateModel::staticClassName());
    ASSERT_TRUE(coder);
    EXPECT_EQ(ZKWindowStateModel::fromCoder(*coder), m);
    // An unset flag is left out of the archive and must read as false.
    EXPECT_FALSE(ZKWindowStateModel::fromCoder(*coder).isFloating());

    // The two flags travel with it, each on its own.
    for (const auto &[floating, hides] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        // The model is reused between rounds, so both flags are set each time.
        m.setFloating(floating);
        m.setHidesOnDeactivate(hides);
        auto flagged = ZKKeyedUnarchiver::open(m.archive().archive(), ZKWindowStateModel::staticClassName());
        ASSERT_TRUE(flagged);
        const ZKWindowStateModel back = ZKWindowStateModel::fromCoder(*flagged);
        EXPECT_EQ(back.isFloating(), floating);
        EXPECT_EQ(back.hidesOnDeactivate(), hides);
        // Comparing the whole model also shows that the flags leave frame and state alone.
        EXPECT_EQ(back, m);
    }

    // A frame of the wrong type reads as no frame.
    auto bad = ZKKeyedUnarchiver::open(QVariantMap{{QStringLiteral("$class"), QStringLiteral("ZKWindowStateModel")}, {QStringLiteral("frame"), 5}},
                                       ZKWindowStateModel::staticClassName());
    // The wrong type does not make the archive unreadable; only the frame is lost.
    ASSERT_TRUE(bad);
    EXPECT_FALSE(ZKWindowStateModel::fromCoder(*bad).hasFrame());
}
