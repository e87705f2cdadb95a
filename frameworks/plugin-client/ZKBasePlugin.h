#pragma once
// The base of every task plug-in's principal class. The launcher makes one and calls
// start(identifier, host): the base connects, subscribes and calls the subclass's start().
// The subclass reads its parameters, sends outputs, reacts to input in processInputFromHost()
// and calls pluginCompleted() when done; finished() turns true when the host has answered.
//
// An exception escaping start(), an input or anything the event loop runs (a timer, a slot)
// is reported to the host once, as {"key_exception": {name, reason}, "key_pid": pid}; then the
// process ends. When the host goes away first, the plug-in gets {"key_stop": "YES"} as if the
// user had stopped it, and counts as finished.

#include "ZKPluginBundle.h"
#include "ZKPluginClient.h"
#include "ZKValueCodec.h"

#include <QUrl>
#include <exception>
#include <optional>
#include <sys/types.h>


class ZKTaskPluginProtocol : public virtual ZKPluginObject {
public:
    virtual void start(qint64 identifier, const QString &hostServerName) = 0;
    virtual bool finished() const = 0;
};

class ZKBasePluginExceptionHandlerDelegateProtocol {
public:
    virtual ~ZKBasePluginExceptionHandlerDelegateProtocol() = default;
    virtual void displayException(const ZKCodecException &exception) = 0;
};

// Reports exceptions to its delegate, one at a time: one raised while reporting is not reported.
class ZKBasePluginExceptionHandler {
public:
    static std::unique_ptr<ZKBasePluginExceptionHandler> handler(ZKBasePluginExceptionHandlerDelegateProtocol *delegate);
    ~ZKBasePluginExceptionHandler();
    void displayException(const ZKCodecException &exception);
    void clearDelegate() { m_delegate = nullptr; }
    // Reports an exception nothing caught to the plug-in of this process (when there is one) and
    // ends the process.
    [[noreturn]] static void reportUncaughtAndExit(std::exception_ptr e);
    // Name and reason of an exception in flight (ZKException's own, else its type's).
    static ZKCodecException describe(std::exception_ptr e);

private:
    ZKBasePluginExceptionHandler() = default;
    ZKBasePluginExceptionHandlerDelegateProtocol *m_delegate = nullptr;
};

class ZKBasePlugin : public ZKTaskPluginProtocol,
                     public ZKPluginClientDelegateProtocol,
                     public ZKBasePluginExceptionHandlerDelegateProtocol {
public:
    ZKBasePlugin();
    ~ZKBasePlugin() override;

    void start(qint64 identifier, const QString &hostServerName) final;
    bool finished() const override { return !m_client || m_client->finished(); }

    QVariantMap parameters();
    QVariant parameterForKey(const QString &key) { return parameters().value(key); }
    std::optional<QList<QUrl>> targetURLs();
    quint64 commandID();
    void sendOutput(const QVariantMap &output);
    void pluginCompleted(bool relaunchAsRoot = false);
    static bool runningSetUID();
    // Whose files this process may trust to run or load: set by the privileged helper; root
    // when the process runs as root anyway; nothing (no check) otherwise.
    static std::optional<uid_t> trustedOwner();
    static void setTrustedOwner(uid_t owner);
    // Whether this process is the privileged helper (it set the trusted owner).
    static bool runsInPrivilegedHelper();
    ZKPluginClient *client() const { return m_client.get(); }

    bool stoppedByUser = false;
    bool performedWork = false;

    static QVariantMap appendPluginDoneKeysToDictionary(const std::optional<QVariantMap> &dictionary,
                                                        bool performedWork, bool stoppedByUser);
    static QVariantMap appendDirectoryURLsToRefresh(const QList<QUrl> &urls, const std::optional<QVariantMap> &dictionary);

    void setInputFromHost(const QVariantMap &input) override;
    void hostDisconnected() override;
    void displayException(const ZKCodecException &exception) override;

protected:
    virtual void start() {}
    virtual void processInputFromHost(const QVariantMap &input) {}
    // Runs `body`, reporting an exception escaping it.
    void guarded(const std::function<void()> &body);

private:
    std::unique_ptr<ZKPluginClient> m_client;
    std::unique_ptr<ZKBasePluginExceptionHandler> m_exceptionHandler;
};
