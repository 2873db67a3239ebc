/*
 * Test exports of the libcairnet stand-in. Only tests include this header.
 *
 * The stand-in also reads one reserved top-level key of the configuration,
 * CAIRNET_STANDIN_KEY, an object with any of:
 *   "failNewService": text or null  NewService fails; the text (or no text) becomes
 *                                   the last error
 *   "failStart": text               ServiceStart returns this error text
 *   "failClose": text               ServiceClose returns this error text
 *   "startDelayMs": number          ServiceStart sleeps this long first
 *   "holdStart": true               ServiceStart blocks until
 *                                   CairnetStandin_ReleaseHeldStarts
 *   "handle": number >= 0           NewService returns this handle instead of the next
 *   "logLines": [text, ...]         the service's log thread sends these when it starts
 *   "logIntervalMs": number         period of the log thread's heartbeat line
 */
#ifndef CAIRNET_STANDIN_H
#define CAIRNET_STANDIN_H

#include "cairnet.h"

#define CAIRNET_STANDIN_KEY "__cairnet_standin"

#ifdef __cplusplus
extern "C" {
#endif

/* Texts handed out by the interface functions. */
CAIRNET_API int64_t CairnetStandin_TextsReturned(void);
CAIRNET_API int64_t CairnetStandin_TextsFreed(void);
CAIRNET_API int64_t CairnetStandin_TextsLive(void);
/* FreeString calls with a pointer that is not a live text (double or foreign free). */
CAIRNET_API int64_t CairnetStandin_BadFrees(void);

CAIRNET_API int64_t CairnetStandin_SetupCalls(void);
CAIRNET_API int64_t CairnetStandin_SetMemoryLimitCalls(void);
CAIRNET_API int32_t CairnetStandin_LastMemoryLimit(void);
/* The arguments of the last Setup: index 0..2 the texts; the result stays valid until
   the next Setup. Null before the first. */
CAIRNET_API const char *CairnetStandin_SetupText(int index);
CAIRNET_API int32_t CairnetStandin_SetupFlag(int index);
/* Makes the next Setup fail with this text (null clears). */
CAIRNET_API void CairnetStandin_FailNextSetup(const char *text);

CAIRNET_API int64_t CairnetStandin_ServicesCreated(void);
CAIRNET_API int64_t CairnetStandin_ServicesOpen(void);
CAIRNET_API int64_t CairnetStandin_ServicesRunning(void);
CAIRNET_API int64_t CairnetStandin_ServiceCloseCalls(void);

/* Starts blocked by "holdStart". */
CAIRNET_API int64_t CairnetStandin_HeldStarts(void);
/* Waits until at least count starts are held; false after timeoutMs. */
CAIRNET_API int CairnetStandin_WaitForHeldStarts(int64_t count, int32_t timeoutMs);
CAIRNET_API void CairnetStandin_ReleaseHeldStarts(void);

/* Log callback calls made from the services' own threads. */
CAIRNET_API int64_t CairnetStandin_ThreadLogCalls(void);

/* Zeroes the text, service and log counters (not the set-up state). */
CAIRNET_API void CairnetStandin_ResetCounters(void);
/* Forgets Setup and SetMemoryLimit (and, with no service open, the handle count), so a
   test can start again from a fresh core. */
CAIRNET_API void CairnetStandin_ResetSetup(void);

#ifdef __cplusplus
}
#endif

#endif
