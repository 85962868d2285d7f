/* The comparison script's eyes and fingers on one X display.
 *
 *   screen-poller watch INTERVAL_US   reads the whole root window through XShm every INTERVAL_US
 *                                     and writes each picture that differs from the one before;
 *                                     takes commands on stdin (below)
 *   screen-poller blink DELAY_MS      a small window at the corner that turns from black to white
 *                                     (and back) DELAY_MS after each key it gets: a known delay
 *                                     the script times to check itself
 *
 * watch writes to stdout, in the order things happened:
 *   F <t_ns> <read_ns> <bytes>\n<bytes of BGRX pixels>   a new picture; t is CLOCK_MONOTONIC taken
 *                                     once the read that showed it had ended, read_ns what it took
 *   K <t_ns>\n                        a key sent (the time just before it went to the server)
 *   S <id> <reads> <read_ns_sum> <read_ns_max>\n   answers "sync": every picture up to a read
 *                                     made after the command came has been written
 * and reads from stdin, one a line:
 *   key SPEC     presses and releases SPEC through XTest: key names joined by '+', as "ctrl+plus"
 *   sync ID      reads the screen at once and answers S
 *   quit
 *
 * Built by the script with cc; it needs libX11, libXext and libXtst.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static void die(const char* what) {
  fprintf(stderr, "screen-poller: %s\n", what);
  exit(1);
}

static void write_all(const void* data, size_t n) {
  const char* p = data;
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      exit(1); /* the script has gone */
    }
    p += w;
    n -= (size_t)w;
  }
}

static void say(const char* fmt, long long a, long long b, long long c, long long d, int count) {
  char line[160];
  int n = 0;
  if (count == 1) n = snprintf(line, sizeof line, fmt, a);
  if (count == 3) n = snprintf(line, sizeof line, fmt, a, b, c);
  if (count == 4) n = snprintf(line, sizeof line, fmt, a, b, c, d);
  write_all(line, (size_t)n);
}

/* ---- watch ---------------------------------------------------------------------------------- */

typedef struct {
  Display* dpy;
  Window root;
  XImage* image;
  XShmSegmentInfo shm;
  size_t bytes;
  char* last;
  int have_last;
  long long reads, read_ns_sum, read_ns_max;
} Watcher;

static void watcher_open(Watcher* w) {
  w->dpy = XOpenDisplay(NULL);
  if (!w->dpy) die("cannot open the display");
  if (!XShmQueryExtension(w->dpy)) die("the display has no MIT-SHM");
  int screen = DefaultScreen(w->dpy);
  w->root = RootWindow(w->dpy, screen);
  int width = DisplayWidth(w->dpy, screen), height = DisplayHeight(w->dpy, screen);
  w->image = XShmCreateImage(w->dpy, DefaultVisual(w->dpy, screen), (unsigned)DefaultDepth(w->dpy, screen),
                             ZPixmap, NULL, &w->shm, (unsigned)width, (unsigned)height);
  if (!w->image) die("XShmCreateImage failed");
  w->bytes = (size_t)w->image->bytes_per_line * (size_t)w->image->height;
  w->shm.shmid = shmget(IPC_PRIVATE, w->bytes, IPC_CREAT | 0600);
  if (w->shm.shmid < 0) die("shmget failed");
  w->shm.shmaddr = w->image->data = shmat(w->shm.shmid, NULL, 0);
  w->shm.readOnly = False;
  if (!XShmAttach(w->dpy, &w->shm)) die("XShmAttach failed");
  XSync(w->dpy, False);
  /* Removed once both sides hold it: nothing is left behind whatever way this ends. */
  shmctl(w->shm.shmid, IPC_RMID, NULL);
  w->last = malloc(w->bytes);
  if (!w->last) die("out of memory");
}

/* Reads the screen; writes the picture when it differs from the last one written. */
static void watcher_read(Watcher* w) {
  int64_t started = now_ns();
  if (!XShmGetImage(w->dpy, w->root, w->image, 0, 0, AllPlanes)) die("the screen could not be read");
  int64_t t = now_ns();
  long long took = (long long)(t - started);
  w->reads++;
  w->read_ns_sum += took;
  if (took > w->read_ns_max) w->read_ns_max = took;
  if (w->have_last && memcmp(w->last, w->image->data, w->bytes) == 0) return;
  memcpy(w->last, w->image->data, w->bytes);
  w->have_last = 1;
  say("F %lld %lld %lld\n", (long long)t, took, (long long)w->bytes, 0, 3);
  write_all(w->last, w->bytes);
}

static KeyCode code_of(Display* dpy, const char* name, int* shifted) {
  KeySym sym = XStringToKeysym(name);
  if (sym == NoSymbol && strlen(name) == 1) sym = (KeySym)(unsigned char)name[0];
  if (sym == NoSymbol) return 0;
  KeyCode code = XKeysymToKeycode(dpy, sym);
  *shifted = code != 0 && XkbKeycodeToKeysym(dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy, code, 0, 1) == sym;
  return code;
}

static int send_key(Display* dpy, char* spec) {
  static const struct { const char* name; const char* sym; } modifiers[] = {
      {"ctrl", "Control_L"}, {"control", "Control_L"}, {"shift", "Shift_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};
  KeyCode codes[8];
  int count = 0, shift_needed = 0;
  for (char* part = strtok(spec, "+"); part && count < 7; part = strtok(NULL, "+")) {
    const char* name = part;
    for (size_t i = 0; i < sizeof modifiers / sizeof modifiers[0]; ++i)
      if (strcasecmp(part, modifiers[i].name) == 0) name = modifiers[i].sym;
    int shifted = 0;
    KeyCode code = code_of(dpy, name, &shifted);
    if (!code) return 0;
    codes[count++] = code;
    shift_needed |= shifted;
  }
  if (count == 0) return 0;
  if (shift_needed) {
    int unused;
    memmove(codes + 1, codes, sizeof(KeyCode) * (size_t)count);
    codes[0] = code_of(dpy, "Shift_L", &unused);
    count++;
  }
  say("K %lld\n", (long long)now_ns(), 0, 0, 0, 1);
  for (int i = 0; i < count; ++i) XTestFakeKeyEvent(dpy, codes[i], True, CurrentTime);
  for (int i = count - 1; i >= 0; --i) XTestFakeKeyEvent(dpy, codes[i], False, CurrentTime);
  XFlush(dpy);
  return 1;
}

static int watch(long interval_us) {
  Watcher w = {0};
  watcher_open(&w);
  int xtest_event, xtest_error, major, minor;
  if (!XTestQueryExtension(w.dpy, &xtest_event, &xtest_error, &major, &minor)) die("the display has no XTEST");
  char input[4096];
  size_t have = 0;
  int64_t interval = (int64_t)interval_us * 1000, next = now_ns();
  for (;;) {
    int64_t wait = next - now_ns();
    struct pollfd fd = {0, POLLIN, 0};
    int ready = poll(&fd, 1, wait > 0 ? (int)((wait + 999999) / 1000000) : 0);
    if (ready > 0) {
      ssize_t n = read(0, input + have, sizeof input - 1 - have);
      if (n <= 0) return 0;
      have += (size_t)n;
      input[have] = 0;
      char* line;
      while ((line = input, strchr(input, '\n'))) {
        char* end = strchr(input, '\n');
        *end = 0;
        if (strncmp(line, "key ", 4) == 0) {
          if (!send_key(w.dpy, line + 4)) die("a key name could not be found");
        } else if (strncmp(line, "sync ", 5) == 0) {
          watcher_read(&w);
          next = now_ns() + interval;
          say("S %lld %lld %lld %lld\n", atoll(line + 5), w.reads, w.read_ns_sum, w.read_ns_max, 4);
        } else if (strcmp(line, "quit") == 0) {
          return 0;
        }
        size_t used = (size_t)(end - input) + 1;
        memmove(input, end + 1, have - used + 1);
        have -= used;
      }
      if (have == sizeof input - 1) die("a command line is too long");
    }
    int64_t t = now_ns();
    if (t >= next) {
      watcher_read(&w);
      next += interval;
      if (next < now_ns()) next = now_ns() + interval;
    }
  }
}

/* ---- blink ---------------------------------------------------------------------------------- */

static int blink(long delay_ms) {
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) die("cannot open the display");
  int screen = DefaultScreen(dpy);
  unsigned long colours[2] = {BlackPixel(dpy, screen), WhitePixel(dpy, screen)};
  XSetWindowAttributes attrs;
  attrs.background_pixel = colours[0];
  attrs.override_redirect = True;
  attrs.event_mask = KeyPressMask | ExposureMask;
  Window win = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, 200, 200, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &attrs);
  XMapRaised(dpy, win);
  XSync(dpy, False);
  GC gc = XCreateGC(dpy, win, 0, NULL);
  int shown = 0, told = 0;
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == Expose && !told) {
      /* Focus can only go to a viewable window: now the script may send keys. */
      XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
      XSync(dpy, False);
      say("ready %lld\n", (long long)win, 0, 0, 0, 1);
      told = 1;
    }
    if (ev.type != KeyPress) continue;
    int64_t due = now_ns() + (int64_t)delay_ms * 1000000;
    struct timespec ts = {(time_t)(due / 1000000000), (long)(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL) == EINTR) {
    }
    shown = !shown;
    XSetForeground(dpy, gc, colours[shown]);
    XFillRectangle(dpy, win, gc, 0, 0, 200, 200);
    XSync(dpy, False);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "watch") == 0) return watch(atol(argv[2]));
  if (argc == 3 && strcmp(argv[1], "blink") == 0) return blink(atol(argv[2]));
  fprintf(stderr, "usage: screen-poller watch INTERVAL_US | blink DELAY_MS\n");
  return 2;
}
