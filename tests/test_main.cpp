/*
 * Starts GoogleTest, installs the shared environment, then runs the tests.
 */
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  corvina_test::InstallTestEnvironment();
  return RUN_ALL_TESTS();
}
