/*
 * libcairnet: the C interface of the VPN core library as the runner uses it.
 *
 * Texts are NUL-terminated UTF-8. Every text the library returns belongs to the
 * caller, who releases it with FreeString exactly once; a null result means "no
 * error". The library copies every text it is given, so callers may free theirs as
 * soon as a call returns.
 *
 * This tree ships a stand-in (cairnet/src) that checks its input and reports a
 * running service but moves no traffic.
 */
#ifndef CAIRNET_H
#define CAIRNET_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(CAIRNET_BUILDING)
#    define CAIRNET_API __declspec(dllexport)
#  else
#    define CAIRNET_API __declspec(dllimport)
#  endif
#else
#  define CAIRNET_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called by the core for each of its log messages, from any of its threads. */
typedef void (*CairnetLogCallback)(const char *message);

/* Options of NewService: 104 bytes, everything but the log callback zero. */
typedef struct CairnetServiceOptions {
    uint8_t reserved0[16];
    CairnetLogCallback logCallback;
    uint8_t reserved1[80];
} CairnetServiceOptions;

#ifdef __cplusplus
static_assert(sizeof(CairnetServiceOptions) == 104, "options record is 104 bytes");
static_assert(offsetof(CairnetServiceOptions, logCallback) == 16, "log callback at offset 16");
#endif

/* One-time set-up: base folder, working folder, temp folder and two flags.
   Returns null on success, else an error text. */
CAIRNET_API char *Setup(const char *basePath, const char *workingPath, const char *tempPath,
                        int32_t flagsA, int32_t flagsB);
CAIRNET_API void SetMemoryLimit(int32_t limit);

/* Creates a service from a configuration text. Returns a handle (>= 0) or a negative
   value on failure, whose reason LibcairnetGetLastError gives. */
CAIRNET_API int64_t NewService(const char *config, int32_t fd, const CairnetServiceOptions *options);
/* Null when the service runs, else an error text. */
CAIRNET_API char *ServiceStart(int64_t handle);
/* Closes the service; the handle is dead afterwards whatever the result. */
CAIRNET_API char *ServiceClose(int64_t handle);

CAIRNET_API char *LibcairnetGetLastError(void);
CAIRNET_API void FreeString(char *text);

/* Null when the configuration is acceptable, else an error text. */
CAIRNET_API char *CheckConfig(const char *config);
CAIRNET_API char *Version(void);

#ifdef __cplusplus
}
#endif

#endif
