/*
 * Runs animations in groups and calls a completion when the last one is gone. Groups being set up
 * form a stack, so they can nest and startAnimation() joins the innermost. The shared Group
 * outlives the context object, since each animation's destroyed handler holds it.
 */
#include "ZKAnimationContext.h"

#include <QTimer>
#include <vector>

// What a group's animations share: how many are still running and what to do when none is.
struct ZKAnimationContext::Group {
    std::function<void()> completion;
    int running = 0;
    bool open = true;   // still inside the changes block

    // Reached from the last animation's end or from the timer; clearing completion before the call
    // lets it run only once.
    void finishIfDone()
    {
        if (open || running > 0 || !completion)
            return;
        auto done = std::move(completion);
        completion = nullptr;
        done();
    }
};

namespace {
std::vector<ZKAnimationContext *> &stack()
{
    static std::vector<ZKAnimationContext *> contexts;
    return contexts;
}
} // namespace

void ZKAnimationContext::runAnimationGroup(const std::function<void(ZKAnimationContext &)> &changes,
                                           std::function<void()> completion)
{
    ZKAnimationContext context;
    context.m_group = std::make_shared<Group>();
    context.m_group->completion = std::move(completion);
    stack().push_back(&context);
    if (changes)
        changes(context);
    stack().pop_back();
    auto group = context.m_group;
    group->open = false;
    if (group->running == 0) {
        // Completion handlers expect to run after the caller has returned.
        QTimer::singleShot(0, [group] { group->finishIfDone(); });
    }
}

ZKAnimationContext *ZKAnimationContext::currentContext()
{
    return stack().empty() ? nullptr : stack().back();
}

double ZKAnimationContext::currentDuration()
{
    const auto *context = currentContext();
    return context ? context->m_duration : kZKDefaultAnimationDuration;
}

void ZKAnimationContext::startAnimation(QVariantAnimation *animation)
{
    // Rounds to whole milliseconds: 0.25 s gives 250, and a negative duration gives 0.
    animation->setDuration(qMax(0, int(currentDuration() * 1000 + 0.5)));
    if (auto *context = currentContext()) {
        auto group = context->m_group;
        ++group->running;
        // destroyed also covers animations stopped or deleted early, which finished would miss.
        QObject::connect(animation, &QObject::destroyed, [group] {
            --group->running;
            group->finishIfDone();
        });
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
