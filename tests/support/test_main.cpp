// test_main.cpp -- the test binaries' entry point: the run's lines and questions go to the test
// front end and the platform's fatal faults to the error exits, before any test runs.
#include <gtest/gtest.h>

#include "run/error_state.h"
#include "support/test_front_end.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    InstallTestFrontEnd();
    InstallErrorExits();
    return RUN_ALL_TESTS();
}
