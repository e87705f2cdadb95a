#include "CodePoints.h"

namespace term::detail {

#include "WidthTable.inc"

} // namespace term::detail
