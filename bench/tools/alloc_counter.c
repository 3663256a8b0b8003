// LD_PRELOAD allocation counter for a whole process: every malloc, calloc, realloc and aligned
// allocation on any thread. The counting window is steered through the FIFO that
// ALLOC_COUNT_CONTROL names: a "1" written to it opens the window, a "2" closes it and writes
// "allocations N" to the file ALLOC_COUNT_OUT names. ALLOC_COUNT_TRACE=1 prints a backtrace of
// each allocation inside the window to standard error, headed by its thread and the
// milliseconds since the window opened.
//
// A signal would interrupt the program's own event wait and so run a frame that idling never
// would; the FIFO is read by a thread of the counter's own, blocked until the script writes.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static int (*real_posix_memalign)(void**, size_t, size_t);
static void* (*real_aligned_alloc)(size_t, size_t);
static void* (*real_memalign)(size_t, size_t);
static void (*real_free)(void*);

static atomic_long counted;
static atomic_int open_window;
static struct timespec opened_at;
static int tracing;
static __thread int inside;

// dlsym asks calloc for memory before calloc is known: a small static arena serves it.
static char bootstrap[4096];
static size_t bootstrap_used;

static void* from_bootstrap(size_t n) {
  n = (n + 15) & ~(size_t)15;
  if (bootstrap_used + n > sizeof bootstrap) return NULL;
  void* p = bootstrap + bootstrap_used;
  bootstrap_used += n;
  return p;
}

static int is_bootstrap(void* p) { return (char*)p >= bootstrap && (char*)p < bootstrap + sizeof bootstrap; }

static void resolve(void) {
  static int resolving;
  if (real_malloc || resolving) return;
  resolving = 1;
  real_calloc = dlsym(RTLD_NEXT, "calloc");
  real_malloc = dlsym(RTLD_NEXT, "malloc");
  real_realloc = dlsym(RTLD_NEXT, "realloc");
  real_posix_memalign = dlsym(RTLD_NEXT, "posix_memalign");
  real_aligned_alloc = dlsym(RTLD_NEXT, "aligned_alloc");
  real_memalign = dlsym(RTLD_NEXT, "memalign");
  real_free = dlsym(RTLD_NEXT, "free");
  resolving = 0;
}

static size_t put_number(char* out, long n) {
  char digits[24];
  int k = 0;
  do {
    digits[k++] = (char)('0' + n % 10);
    n /= 10;
  } while (n > 0 && k < 23);
  size_t len = 0;
  while (k > 0) out[len++] = digits[--k];
  return len;
}

static void note(void) {
  if (!atomic_load_explicit(&open_window, memory_order_relaxed) || inside) return;
  atomic_fetch_add_explicit(&counted, 1, memory_order_relaxed);
  if (!tracing) return;
  inside = 1;
  void* frames[32];
  int depth = backtrace(frames, 32);
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long ms = (now.tv_sec - opened_at.tv_sec) * 1000 + (now.tv_nsec - opened_at.tv_nsec) / 1000000;
  char head[96] = "-- allocation on thread ";
  size_t len = strlen(head);
  len += put_number(head + len, (long)gettid());
  memcpy(head + len, " at ms ", 7);
  len += 7;
  len += put_number(head + len, ms < 0 ? 0 : ms);
  head[len++] = '\n';
  (void)!write(2, head, len);
  backtrace_symbols_fd(frames, depth, 2);
  inside = 0;
}

void* malloc(size_t n) {
  resolve();
  if (!real_malloc) return from_bootstrap(n);
  note();
  return real_malloc(n);
}

void* calloc(size_t n, size_t size) {
  resolve();
  if (!real_calloc) {
    void* p = from_bootstrap(n * size);
    if (p) memset(p, 0, n * size);
    return p;
  }
  note();
  return real_calloc(n, size);
}

void* realloc(void* p, size_t n) {
  resolve();
  note();
  if (is_bootstrap(p)) {
    void* q = real_malloc(n);
    if (q) memcpy(q, p, n < sizeof bootstrap ? n : sizeof bootstrap);
    return q;
  }
  return real_realloc(p, n);
}

int posix_memalign(void** out, size_t align, size_t n) {
  resolve();
  note();
  return real_posix_memalign(out, align, n);
}

void* aligned_alloc(size_t align, size_t n) {
  resolve();
  note();
  return real_aligned_alloc(align, n);
}

void* memalign(size_t align, size_t n) {
  resolve();
  note();
  return real_memalign(align, n);
}

void free(void* p) {
  if (!p || is_bootstrap(p)) return;
  resolve();
  real_free(p);
}

static void write_count(long n) {
  const char* path = getenv("ALLOC_COUNT_OUT");
  if (!path) return;
  char buf[48] = "allocations ";
  size_t len = strlen(buf);
  len += put_number(buf + len, n);
  buf[len++] = '\n';
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  (void)!write(fd, buf, len);
  close(fd);
}

// Opens and reads the FIFO again after each writer has gone; each byte is one command.
static void* control_loop(void* arg) {
  const char* path = arg;
  for (;;) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return NULL;
    char cmd[16];
    ssize_t got;
    while ((got = read(fd, cmd, sizeof cmd)) > 0) {
      for (ssize_t i = 0; i < got; ++i) {
        if (cmd[i] == '1') {
          clock_gettime(CLOCK_MONOTONIC, &opened_at);
          atomic_store(&counted, 0);
          atomic_store(&open_window, 1);
        } else if (cmd[i] == '2') {
          atomic_store(&open_window, 0);
          write_count(atomic_load(&counted));
        }
      }
    }
    close(fd);
  }
}

__attribute__((constructor)) static void start(void) {
  resolve();
  const char* t = getenv("ALLOC_COUNT_TRACE");
  tracing = t && *t == '1';
  if (tracing) {
    // backtrace loads its unwinder on first use, which allocates: done before any window.
    void* frames[2];
    backtrace(frames, 2);
  }
  const char* control = getenv("ALLOC_COUNT_CONTROL");
  if (!control || !*control) return;
  // The program's children inherit the environment: only this process takes the FIFO.
  static char path[4096];
  strncpy(path, control, sizeof path - 1);
  unsetenv("ALLOC_COUNT_CONTROL");
  pthread_t thread;
  if (pthread_create(&thread, NULL, control_loop, path) == 0) pthread_detach(thread);
}
