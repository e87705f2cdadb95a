/*
 * Turns a window's frame and state into a keyed archive and back. Both functions spell out the
 * same key names, so a key changed in one must change in the other.
 */
#include "ZKWindowStateModel.h"
#include "ZKPropertyListValues.h"

ZKKeyedArchiver ZKWindowStateModel::archive() const
{
    ZKKeyedArchiver coder(staticClassName());
    coder.encode(QStringLiteral("frame"), ZKStringFromRect(m_frame));
    if (!m_state.isEmpty())
        coder.encode(QStringLiteral("state"), m_state);
    if (m_floating)
        coder.encode(QStringLiteral("floating"), true);
    if (m_hidesOnDeactivate)
        coder.encode(QStringLiteral("hidesOnDeactivate"), true);
    return coder;
}

ZKWindowStateModel ZKWindowStateModel::fromCoder(const ZKKeyedUnarchiver &coder)
{
    ZKWindowStateModel m;
    // A missing or unreadable frame becomes an empty rectangle, which hasFrame() reports as none.
    m.m_frame = ZKRectFromString(coder.decodeString(QStringLiteral("frame")));
    m.m_state = coder.decodeData(QStringLiteral("state"));
    m.m_floating = coder.decodeBool(QStringLiteral("floating"));
    m.m_hidesOnDeactivate = coder.decodeBool(QStringLiteral("hidesOnDeactivate"));
    return m;
}
