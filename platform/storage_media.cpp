/*
 * Judges by the first character alone, so "0" with a line end is still Low.
 */
#include "storage_media.h"

namespace kelvoy {

SeekCost RotationalFlag(const std::string &text)
{
    return text.empty()     ? SeekCost::Unknown
           : text[0] == '0' ? SeekCost::Low
           : text[0] == '1' ? SeekCost::High
                            : SeekCost::Unknown;
}

} // namespace kelvoy
