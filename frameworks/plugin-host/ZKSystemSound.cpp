#include "ZKSystemSound.h"

ZKSystemSound &ZKSystemSound::sharedInstance()
{
    static ZKSystemSound *s = new ZKSystemSound;
    return *s;
}
