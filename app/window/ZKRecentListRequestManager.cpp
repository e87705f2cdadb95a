#include "ZKRecentListRequestManager.h"

bool ZKRecentListRequestManager::isValidRequest(const ZKFileServerRequestPtr &request)
{
    if (!request || request->isNull() || !request->directory())
        return false;
    const ZKFileDescPtr &dir = request->directory();
    return dir->isComputer() || dir->stillExists();
}

void ZKRecentListRequestManager::addRecent(const ZKFileServerRequestPtr &request)
{
    if (!request || request->isNull())
        return;
    ZKFileServerRequestPtr copy = request->copy();
    if (!m_back.isEmpty() && m_back.last()->isLocationEqual(copy))
        return;
    m_back.append(copy);
    while (m_back.size() > kMaxBackRequests)
        m_back.removeFirst();
    const bool stepping = m_lastBackButtonRequest && m_lastBackButtonRequest->isLocationEqual(copy);
    if (!stepping)
        m_forward.clear();
    m_lastBackButtonRequest.reset();
}

ZKFileServerRequestPtr ZKRecentListRequestManager::getBack()
{
    if (!hasBack())
        return nullptr;
    const QList<ZKFileServerRequestPtr> before = m_back;
    ZKFileServerRequestPtr present = m_back.takeLast();
    ZKFileServerRequestPtr answer;
    while (!m_back.isEmpty()) {
        ZKFileServerRequestPtr candidate = m_back.takeLast();
        if (isValidRequest(candidate)) {
            answer = candidate;
            break;
        }
    }
    if (!answer) {
        // The place still shown stays in the history: nothing earlier can be gone back to.
        m_back = before;
        return nullptr;
    }
    if (isValidRequest(present)) {
        if (m_forward.size() >= kMaxForwardRequests)
            m_forward.removeFirst();
        m_forward.append(present);
    }
    m_lastBackButtonRequest = answer;
    return answer;
}

ZKFileServerRequestPtr ZKRecentListRequestManager::getForward()
{
    while (!m_forward.isEmpty()) {
        ZKFileServerRequestPtr candidate = m_forward.takeLast();
        if (isValidRequest(candidate)) {
            m_lastBackButtonRequest = candidate;
            return candidate;
        }
    }
    return nullptr;
}

void ZKRecentListRequestManager::verifyBackButtonRequests()
{
    m_back.removeIf([](const ZKFileServerRequestPtr &r) { return !isValidRequest(r); });
}

void ZKRecentListRequestManager::verifyForwardButtonRequests()
{
    m_forward.removeIf([](const ZKFileServerRequestPtr &r) { return !isValidRequest(r); });
}
