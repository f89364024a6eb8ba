// Must compile: the hashing library's own headers, the standard library's
// and md5/'s and platform/'s only.
#include "edition_hashing.h"

using namespace kelvoy;

int ProbeHashing()
{
    return sizeof(EditionHashing);
}
