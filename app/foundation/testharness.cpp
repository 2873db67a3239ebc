/*
 * Looks the variable up on each call, without caching the answer.
 */
#include "testharness.h"

#include <QtGlobal>

bool isOutsideTestHarness()
{
    return !qEnvironmentVariableIsSet(kTestHarnessVariable);
}
