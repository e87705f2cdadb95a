#pragma once
// Tests over the test module Probepane (modules/Probepane): a settings store of the test's own, a
// loader over the folder of the module's built bundle, panes of the module, and what they heard.

#include "QOModulePluginWrapper.h"
#include "QOPluginLoader.h"
#include "StandInModules.h"
#include "TestDir.h"

#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

inline const QString kProbepane = QStringLiteral("org.ombrix.tests.Probepane");

class ProbepaneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<TemporarySettingsStore>(dir.abs(QStringLiteral("Settings")));
        ASSERT_TRUE(store->started());
        loader = std::make_unique<QOPluginLoader>(QStringList{QFileInfo(QStringLiteral(PROBEPANE_BUNDLE)).absolutePath()});
        ASSERT_TRUE(loader->hasModule(kProbepane));
    }
    void TearDown() override
    {
        loader.reset();
        store.reset();
    }
    // A pane of the module: a new record following that browser.
    std::unique_ptr<QOModulePluginWrapper> makeProbe(quint16 browserID, QOModulePluginHost *host, bool copied = false,
                                                     bool locked = false)
    {
        QOPluginSettingsPtr r = QOPluginSettings::create();
        r->setBundleIdentifier(kProbepane);
        r->setBrowserID(browserID);
        r->setLocksModule(locked);
        return QOModulePluginWrapper::wrapper(r, host, copied, *loader);
    }
    // The browser events the module heard, "bits:browser".
    static QStringList events(QOModulePluginWrapper *w) { return w->mainViewController()->property("browserEvents").toStringList(); }
    static void forgetEvents(QOModulePluginWrapper *w) { w->mainViewController()->setProperty("browserEvents", QStringList()); }

    TestDir dir;
    std::unique_ptr<TemporarySettingsStore> store;
    std::unique_ptr<QOPluginLoader> loader;
};
