#pragma once

#include <doctest/doctest.h>

namespace wintest {

// Runs the doctest test cases that the context's options select (for
// instance --test-case=<name>; arguments that are not options are left to
// the program). The exit code is 0 only when at least one test case was
// selected, at least one check ran and none failed; for doctest's queries
// (--help, --list-test-cases, ...) it is doctest's own.
int RunTests(doctest::Context &context);

} // namespace wintest
