#include "EngineTestSupport.h"
TEST(QOTrash, Placeholder) {}
