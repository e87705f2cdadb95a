#include "ZKWindowStateModel.h"
#include "ZKPropertyListValues.h"

ZKKeyedArchiver ZKWindowStateModel::archive() const
{
    ZKKeyedArchiver coder(staticClassName());
    coder.encode(QStringLiteral("frame"), ZKStringFromRect(m_frame));
    if (!m_state.isEmpty())
        coder.encode(QStringLiteral("state"), m_state);
    return coder;
}

ZKWindowStateModel ZKWindowStateModel::fromCoder(const ZKKeyedUnarchiver &coder)
{
    ZKWindowStateModel m;
    m.m_frame = ZKRectFromString(coder.decodeString(QStringLiteral("frame")));
    m.m_state = coder.decodeData(QStringLiteral("state"));
    return m;
}
