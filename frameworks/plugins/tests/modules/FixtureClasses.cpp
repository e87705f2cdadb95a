// Principal classes good and bad, for the loader's and the wrappers' tests: the factory makes
//   "QOFixtureModule"        a module class whose modules show a label
//   "QOFixtureLazyModule"    the same, under a name only the test of lazy loading uses
//   "QOFixtureView"          a view plug-in class
//   "QOFixtureMenu"          a menu plug-in class
//   "QOFixtureNotAModule"    an object of no plug-in kind
//   "QOFixtureNullModule"    a module class that makes no module
//   "QOFixtureThrowingModule" a module class that throws while making one
//   "QOFixtureThrows"        nothing: the factory itself throws
// and nothing for any other name.

#include "QOModulePlugin.h"

#include <QLabel>
#include <QPointer>

#include <cstring>
#include <stdexcept>

namespace {

class FixtureModule final : public QOModulePlugin {
public:
    explicit FixtureModule(const QString &identifier) : m_identifier(identifier) {}
    ~FixtureModule() override
    {
        if (m_view && !m_view->parent())
            delete m_view.data();
    }
    QString identifier() const override { return m_identifier; }
    QWidget *mainViewController() override
    {
        if (!m_view)
            m_view = new QLabel(QStringLiteral("fixture"));
        return m_view;
    }

private:
    QString m_identifier;
    QPointer<QLabel> m_view;
};

class FixtureModuleClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *, bool) override
    {
        return std::make_unique<FixtureModule>(identifier);
    }
};

class NullModuleClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &, QOModulePluginHost *, bool) override { return nullptr; }
};

class ThrowingModuleClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &, QOModulePluginHost *, bool) override
    {
        throw std::runtime_error("no module today");
    }
};

class FixtureView final : public QOViewPlugin {
public:
    ~FixtureView() override
    {
        if (m_view && !m_view->parent())
            delete m_view.data();
    }
    QWidget *viewController() override
    {
        if (!m_view)
            m_view = new QLabel(QStringLiteral("view"));
        return m_view;
    }

private:
    QPointer<QLabel> m_view;
};

class FixtureViewClass final : public QOViewPluginClass {
public:
    std::unique_ptr<QOViewPlugin> plugin() override { return std::make_unique<FixtureView>(); }
};

class FixtureMenuClass final : public QOMenuPluginClass {
public:
    std::unique_ptr<QOMenuPlugin> plugin() override { return nullptr; }
};

class NotAPlugin final : public ZKPluginObject {
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    if (!className)
        return nullptr;
    const auto is = [className](const char *name) { return std::strcmp(className, name) == 0; };
    if (is("QOFixtureModule") || is("QOFixtureLazyModule"))
        return new FixtureModuleClass;
    if (is("QOFixtureView"))
        return new FixtureViewClass;
    if (is("QOFixtureMenu"))
        return new FixtureMenuClass;
    if (is("QOFixtureNotAModule"))
        return new NotAPlugin;
    if (is("QOFixtureNullModule"))
        return new NullModuleClass;
    if (is("QOFixtureThrowingModule"))
        return new ThrowingModuleClass;
    if (is("QOFixtureThrows"))
        throw std::runtime_error("the factory fails");
    return nullptr;
}
