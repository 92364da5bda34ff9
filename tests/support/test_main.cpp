// test_main.cpp -- the entry point of the test binaries above the platform: the run's lines and
// questions go to the test front end and the platform's fatal faults stop the run, before
// any test runs. Built twice: with VELKOR_TEST_PROMPTS (the ui layer and above) the questions go
// through the ui layer's remembered answers, without it they are answered at the engine's
// interface.
#include <gtest/gtest.h>

#include "run/error_state.h"
#include "support/test_front_end.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef VELKOR_TEST_PROMPTS
    InstallTestFrontEnd();
#else
    InstallEngineTestFrontEnd();
#endif
    InstallFatalFaultReport();
    return RUN_ALL_TESTS();
}
