/*
 * Connects a plug-in to its host and runs the subclass's code under a guard. start() creates the
 * client and then calls the subclass; input and a lost host reach processInputFromHost() through
 * the same guard. An exception is turned into a name and a reason, passes through the exception
 * handler back to this plug-in's displayException(), and is sent and flushed before the process
 * ends. Exceptions that escape elsewhere take the same route from the terminate handler, which
 * finds the plug-in through the process-wide s_handler.
 */
#include "ZKBasePlugin.h"
#include "ZKException.h"
#include "ZKLog.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <typeinfo>
#include <unistd.h>

namespace {

// Atomic because exceptions may be reported from different threads at once.
std::atomic<bool> s_reporting{false};
// Empty until setTrustedOwner() is called; being set is also what marks the privileged helper.
std::optional<uid_t> s_trustedOwner;
ZKBasePluginExceptionHandler *s_handler = nullptr;   // the plug-in's, for uncaught exceptions

// A terminate handler must not return, hence the abort. Terminate can also be called with no
// exception in flight, and then there is nothing to describe.
[[noreturn]] void reportAndEnd()
{
    if (s_handler && std::current_exception())
        s_handler->displayException(ZKBasePluginExceptionHandler::describe(std::current_exception()));
    std::abort();
}

} // namespace

// ---- ZKBasePluginExceptionHandler ----

std::unique_ptr<ZKBasePluginExceptionHandler> ZKBasePluginExceptionHandler::handler(ZKBasePluginExceptionHandlerDelegateProtocol *delegate)
{
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<ZKBasePluginExceptionHandler> h(new ZKBasePluginExceptionHandler);
    h->m_delegate = delegate;
    // A plain pointer without ownership: the caller owns the handler, and the one made last
    // receives the uncaught exceptions.
    s_handler = h.get();
    std::set_terminate(reportAndEnd);
    return h;
}

ZKBasePluginExceptionHandler::~ZKBasePluginExceptionHandler()
{
    // A newer handler may have taken the place meanwhile and must stay registered.
    if (s_handler == this)
        s_handler = nullptr;
    ZKRequireDelegateCleared(m_delegate, "ZKBasePluginExceptionHandler", "must call clear delegate");
}

void ZKBasePluginExceptionHandler::displayException(const ZKCodecException &exception)
{
    // The delegate is tested first, so a handler without one leaves the flag untouched. exchange()
    // returns the old value: true means a report is already under way.
    if (!m_delegate || s_reporting.exchange(true))
        return;
    m_delegate->displayException(exception);
    s_reporting = false;
}

void ZKBasePluginExceptionHandler::reportUncaughtAndExit(std::exception_ptr e)
{
    // Rethrowing a null exception_ptr is undefined, so describe() is reached only with a real one.
    if (s_handler && e)
        s_handler->displayException(describe(e));
    std::_Exit(EXIT_FAILURE);
}

ZKCodecException ZKBasePluginExceptionHandler::describe(std::exception_ptr e)
{
    // An exception_ptr cannot be inspected directly; rethrowing it lets the catch clauses sort it
    // by type, the first match winning. typeid on the reference gives the actual derived type.
    try {
        std::rethrow_exception(e);
    } catch (const ZKException &x) {
        return {x.name(), x.reason()};
    } catch (const std::exception &x) {
        return {QString::fromLatin1(typeid(x).name()), QString::fromLocal8Bit(x.what())};
    } catch (...) {
        return {QStringLiteral("unknown exception"), QString()};
    }
}

// ---- ZKBasePlugin ----

ZKBasePlugin::ZKBasePlugin() : m_exceptionHandler(ZKBasePluginExceptionHandler::handler(this)) {}

ZKBasePlugin::~ZKBasePlugin()
{
    // The client exists only after start(identifier, host). Both delegates are cleared here,
    // before the members are destroyed, because the handler's destructor requires it.
    if (m_client)
        m_client->clearDelegate();
    m_exceptionHandler->clearDelegate();
}

void ZKBasePlugin::start(qint64 identifier, const QString &hostServerName)
{
    m_client = ZKPluginClient::client(identifier, hostServerName, this);
    if (m_client->finished())
        return;   // no host to work for
    // Without arguments this is the subclass's virtual start(), not a recursive call.
    guarded([this] { start(); });
}

void ZKBasePlugin::guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        m_exceptionHandler->displayException(ZKBasePluginExceptionHandler::describe(std::current_exception()));
        // _Exit runs no destructors, so whatever is still queued has to leave now, within the time
        // limit.
        if (m_client)
            m_client->flush(ZKPluginClientConnection::kReplyTimeoutMs);
        std::_Exit(EXIT_FAILURE);
    }
}

QVariantMap ZKBasePlugin::parameters()
{
    return m_client ? m_client->pluginParameters() : QVariantMap();
}

std::optional<QList<QUrl>> ZKBasePlugin::targetURLs()
{
    const QVariantMap p = parameters();
    // The list wins when both keys are present. An empty list is still returned as a list; nullopt
    // means that neither key was given.
    if (p.contains(kZKPluginKey_fileURLs)) {
        QList<QUrl> urls;
        for (const QVariant &v : p.value(kZKPluginKey_fileURLs).toList())
            urls << v.toUrl();
        return urls;
    }
    if (p.contains(kZKPluginKey_fileURL))
        return QList<QUrl>{p.value(kZKPluginKey_fileURL).toUrl()};
    return std::nullopt;
}

quint64 ZKBasePlugin::commandID()
{
    // A missing command ID reads as 0.
    return parameters().value(kZKPluginKey_commandID).toULongLong();
}

void ZKBasePlugin::sendOutput(const QVariantMap &output)
{
    if (m_client)
        m_client->sendOutput(output);
}

void ZKBasePlugin::pluginCompleted(bool relaunchAsRoot)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        ZKLog("ZKBasePlugin", "pluginCompleted", QStringLiteral("called on thread"));
    // The relaunch request has to go out before exitPlugin() below. A process that is already root
    // only logs, so it cannot ask for a relaunch again and again.
    if (relaunchAsRoot) {
        if (runningSetUID())
            ZKLog("ZKBasePlugin", "pluginCompleted", QStringLiteral("already running setuid"));
        else
            sendOutput({{kZKPluginKey_relaunchSUID, true}});
    }
    if (m_client)
        m_client->exitPlugin();
}

bool ZKBasePlugin::runningSetUID()
{
    return ::geteuid() == 0;
}

std::optional<uid_t> ZKBasePlugin::trustedOwner()
{
    // An owner that was set wins over root: with 501 set, a process whose effective user is 0
    // still answers 501.
    if (s_trustedOwner)
        return s_trustedOwner;
    if (::geteuid() == 0)
        return uid_t(0);
    return std::nullopt;
}

bool ZKBasePlugin::runsInPrivilegedHelper()
{
    // Tests presence, not value: an owner of 0 counts as set, while a process that merely runs as
    // root answers false.
    return s_trustedOwner.has_value();
}

void ZKBasePlugin::setTrustedOwner(uid_t owner)
{
    s_trustedOwner = owner;
}

QVariantMap ZKBasePlugin::appendPluginDoneKeysToDictionary(const std::optional<QVariantMap> &dictionary,
                                                           bool performedWork, bool stoppedByUser)
{
    // Works on a copy, or on an empty map when none is given; done keys already in it are
    // overwritten.
    QVariantMap d = dictionary.value_or(QVariantMap());
    d.insert(kZKPluginKey_done, true);
    d.insert(kZKPluginKey_stoppedByUser, stoppedByUser);
    d.insert(kZKPluginKey_performedWork, performedWork);
    return d;
}

QVariantMap ZKBasePlugin::appendDirectoryURLsToRefresh(const QList<QUrl> &urls, const std::optional<QVariantMap> &dictionary)
{
    QVariantMap d = dictionary.value_or(QVariantMap());
    // Without URLs the key is not added and an earlier list stays; otherwise the new list replaces
    // it and is not merged.
    if (!urls.isEmpty()) {
        QVariantList list;
        for (const QUrl &u : urls)
            list << u;
        d.insert(kZKPluginKey_refreshURLs, list);
    }
    return d;
}

void ZKBasePlugin::setInputFromHost(const QVariantMap &input)
{
    // Capturing by reference is enough because guarded() runs the body before it returns.
    guarded([&] { processInputFromHost(input); });
}

void ZKBasePlugin::hostDisconnected()
{
    // the work stops as if the user had stopped it; nobody is left to tell
    guarded([this] { processInputFromHost({{kZKPluginKey_stop, QStringLiteral("YES")}}); });
}

void ZKBasePlugin::displayException(const ZKCodecException &exception)
{
    // The flush below waits for delivery, since the reporting paths end the process right
    // afterwards.
    sendOutput({{kZKPluginKey_exception, QVariant::fromValue(exception)}, {kZKPluginKey_pid, qint64(::getpid())}});
    if (m_client)
        m_client->flush(ZKPluginClientConnection::kReplyTimeoutMs);
}
