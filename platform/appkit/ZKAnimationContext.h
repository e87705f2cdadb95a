#pragma once
// Animation groups: changes made inside runAnimationGroup animate together, with the group's
// duration, and the group's completion runs once all of them have ended.
//
//   ZKAnimationContext::runAnimationGroup(
//       [&](ZKAnimationContext &context) {
//           context.setDuration(0.4);
//           splitView->setPosition(200, 0, true);   // starts an animation in this group
//       },
//       [&] { toolbar->validateVisibleItems(); });
//
// - An animation started inside the changes block joins the innermost running group and takes its
//   duration; one started outside any group runs alone for kZKDefaultAnimationDuration.
// - The completion runs after every animation of the group has ended, whether it reached its end
//   or was stopped (an animation replaced by a newer one on the same value ends there). A group
//   without animations completes on the next pass of the event loop, never inside
//   runAnimationGroup itself.
// Main thread only.

#include <QVariantAnimation>
#include <functional>
#include <memory>

inline constexpr double kZKDefaultAnimationDuration = 0.25;   // seconds

class ZKAnimationContext {
public:
    static void runAnimationGroup(const std::function<void(ZKAnimationContext &)> &changes,
                                  std::function<void()> completion = {});
    // The innermost group being set up, or null outside runAnimationGroup's changes block.
    static ZKAnimationContext *currentContext();
    // The duration an animation started now takes: the current group's, else the default.
    static double currentDuration();

    // Starts `animation` (owned from now on: deleted when it stops) in the current group, with
    // the current duration.
    static void startAnimation(QVariantAnimation *animation);

    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }

private:
    struct Group;
    ZKAnimationContext() = default;
    double m_duration = kZKDefaultAnimationDuration;
    std::shared_ptr<Group> m_group;
};
