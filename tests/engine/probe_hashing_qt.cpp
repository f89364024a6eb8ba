// Must not compile: the hashing library has no Qt on its include path.
#include <QString>
#include "edition_hashing.h"

using namespace kelvoy;

int ProbeHashingQt()
{
    return sizeof(QString) + sizeof(EditionHashing);
}
