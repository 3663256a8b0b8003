// LD_PRELOAD frame log for a GLFW window: one line per frame of the main thread, "END_NS
// LENGTH_US MONOTONIC_END_NS", written to the file FRAME_LOG names (CLOCK_REALTIME nanoseconds
// first, so a script's `date +%s%N` reads on the same clock; the monotonic end lines frames up
// with a profiler's samples). A frame runs from the return of the event read
// (glfwPollEvents, or a waiting glfw call) to the next wait on the X connection (XPending,
// which the window calls before it blocks) or the next event read: the wait itself is left out,
// everything the frame did, drawing and presenting included, is in.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int log_fd = -2;
static int in_frame;
static int inside_glfw;
static long long frame_began_ns;

static long long now_ns(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int main_thread(void) { return gettid() == getpid(); }

static int log_file(void) {
  if (log_fd == -2) {
    const char* path = getenv("FRAME_LOG");
    log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  return log_fd;
}

static void end_frame(void) {
  if (!in_frame) return;
  in_frame = 0;
  const long long ended = now_ns(CLOCK_MONOTONIC), length = ended - frame_began_ns;
  const int fd = log_file();
  if (fd < 0) return;
  char line[96];
  const int n = snprintf(line, sizeof line, "%lld %lld %lld\n", now_ns(CLOCK_REALTIME), length / 1000, ended);
  if (n > 0) (void)!write(fd, line, (size_t)n);
}

static void begin_frame(void) {
  in_frame = 1;
  frame_began_ns = now_ns(CLOCK_MONOTONIC);
}

#define WRAP_EVENTS(name, params, args)                       \
  void name params {                                          \
    static void(*real) params;                                \
    if (!real) real = (void(*) params)dlsym(RTLD_NEXT, #name); \
    const int main = main_thread();                           \
    if (main) end_frame();                                    \
    ++inside_glfw;                                            \
    real args;                                                \
    --inside_glfw;                                            \
    if (main) begin_frame();                                  \
  }

WRAP_EVENTS(glfwPollEvents, (void), ())
WRAP_EVENTS(glfwWaitEvents, (void), ())
WRAP_EVENTS(glfwWaitEventsTimeout, (double timeout), (timeout))

typedef struct _XDisplay Display;

int XPending(Display* display) {
  static int (*real)(Display*);
  if (!real) real = (int (*)(Display*))dlsym(RTLD_NEXT, "XPending");
  if (!inside_glfw && main_thread()) end_frame();
  return real(display);
}
