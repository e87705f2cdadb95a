// A task bundle whose code must run only where the tests allow it: loading it leaves a mark (a
// file named by OMBRIX_CANARY_MARK), and its plug-in answers who ran it and where its home trash
// is. With OMBRIX_CANARY_ASK_ROOT set (the helper clears its environment, so only a user run sees
// it) it asks to be run again as root instead.
#include "QOTrash.h"
#include "ZKBasePlugin.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void leaveMark()
{
    const int fd = ::open(OMBRIX_CANARY_MARK, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const QByteArray line = QByteArray::number(::getpid()) + '\n';
        (void)::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
    }
}

class Canary : public ZKBasePlugin {
public:
    void start() override
    {
        if (std::getenv("OMBRIX_CANARY_ASK_ROOT")) {
            // as a plug-in run by the user asks (the tests may run as root themselves)
            sendOutput({{kZKPluginKey_relaunchSUID, true}});
            pluginCompleted();
            return;
        }
        const QVariantMap p = parameters();
        const auto owner = trustedOwner();
        sendOutput({{QStringLiteral("canary"), qint64(::getpid())},
                    {QStringLiteral("uid"), qint64(::geteuid())},
                    {QStringLiteral("trustedOwner"), owner ? qint64(*owner) : qint64(-1)},
                    {QStringLiteral("echo"), p.value(QStringLiteral("echo"))},
                    {QStringLiteral("homeTrash"), QString::fromLocal8Bit(QOTrash::homeTrash())},
                    {kZKPluginKey_done, true},
                    {kZKPluginKey_performedWork, true}});
        pluginCompleted();
    }
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "Canary") == 0 ? new Canary : nullptr;
}
