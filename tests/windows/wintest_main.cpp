// The main of the Windows test programs that take no arguments of their own.

#include "wintest_doctest.h"

int main(int argc, char **argv)
{
    doctest::Context context(argc, argv);
    return wintest::RunTests(context);
}
