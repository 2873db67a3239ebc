#pragma once

// The environment variable our test runner sets for every test process (only its
// presence counts, not its value).
inline constexpr char kTestHarnessVariable[] = "VANTOREL_TEST_HARNESS";

// True unless the process runs under our test runner; screens choose layouts by it.
bool isOutsideTestHarness();
