/*
 * Takes no hold, so both calls return false and Error() stays empty.
 */
#include "keep_awake.h"

namespace kelvoy {

KeepAwake::~KeepAwake() = default;

bool KeepAwake::Hold()
{
    return false;
}

bool KeepAwake::Release()
{
    return false;
}

} // namespace kelvoy
