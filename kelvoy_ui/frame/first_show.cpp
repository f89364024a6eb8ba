#include "first_show.h"

namespace kelvoy {

namespace first_show {

namespace {
bool g_set = true;
} // namespace

bool IsSet()
{
    return g_set;
}

void Clear()
{
    g_set = false;
}

} // namespace first_show

} // namespace kelvoy
