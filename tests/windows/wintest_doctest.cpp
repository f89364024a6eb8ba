/*
 * Runs doctest and turns an otherwise successful run into a failure when it selected no test case
 * or made no check. A registered listener copies the final statistics into file-level state, which
 * RunTests reads after the run returns. The macro must precede the include, since it makes this
 * file hold doctest's implementation without a main.
 */
#define DOCTEST_CONFIG_IMPLEMENT
#include "wintest_doctest.h"

#include <cstdio>

namespace wintest {
namespace {

// The counts doctest gives at the end of the last run that ran test cases.
bool gRunEnded = false;
doctest::TestRunStats gRun{};

// A listener that keeps those counts and reports nothing itself.
class RunCounts : public doctest::IReporter {
public:
    explicit RunCounts(const doctest::ContextOptions &) {}

    void test_run_end(const doctest::TestRunStats &stats) override
    {
        gRun = stats;
        gRunEnded = true;
    }

    void report_query(const doctest::QueryData &) override {}
    void test_run_start() override {}
    void test_case_start(const doctest::TestCaseData &) override {}
    void test_case_reenter(const doctest::TestCaseData &) override {}
    void test_case_end(const doctest::CurrentTestCaseStats &) override {}
    void test_case_exception(const doctest::TestCaseException &) override {}
    void subcase_start(const doctest::SubcaseSignature &) override {}
    void subcase_end() override {}
    void log_assert(const doctest::AssertData &) override {}
    void log_message(const doctest::MessageData &) override {}
    void test_case_skipped(const doctest::TestCaseData &) override {}
};

// A listener is active in every run, whereas a reporter has to be selected.
REGISTER_LISTENER("wintest_run_counts", 1, RunCounts);

} // namespace

int RunTests(doctest::Context &context)
{
    // Cleared first so that counts from an earlier call cannot be taken for this one's.
    gRunEnded = false;
    const int result = context.run();
    // Queries end no test run, so doctest's own result is passed on.
    if (!gRunEnded)
        return result;
    if (gRun.numTestCasesPassingFilters == 0) {
        std::printf("[wintest] FAIL: no test case matches the options given\n");
        std::fflush(stdout);
        return 1;
    }
    if (gRun.numAsserts == 0) {
        std::printf("[wintest] FAIL: no check ran\n");
        std::fflush(stdout);
        return 1;
    }
    return result;
}

} // namespace wintest
