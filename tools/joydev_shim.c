/* Test helper: a joystick without a device. Preloaded into the game
 * (LD_PRELOAD), it answers the joydev ioctls Allegro's Linux joystick driver
 * asks for any FIFO it opens, so that a test can point Allegro's
 * joystick_device setting at a FIFO and write struct js_event records into
 * it. Every other ioctl goes to the C library. PAD_AXES and PAD_BUTTONS in
 * the environment set the pad's shape (default 2 axes, 11 buttons).
 *
 * A real pad's events come apart in time; records written into a FIFO
 * together would all be read by one poll, which keeps only the last state
 * (a press and its release written at once would never be seen down). So the
 * pad's reads hand out one event at a time, and after each one the next
 * EVENT_HOLD_READS reads find nothing. Allegro's poll reads until nothing is
 * left, and reads again at its next poll only when the FIFO holds more, so a
 * state followed by a record already written lasts exactly EVENT_HOLD_READS
 * of the game's polls, however slowly the test or the game runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/joystick.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

/* Four polls: the game sees a press in one tick and acts on it in the next
 * (its menus act one tick after a press), and its key repeat starts twenty
 * ticks after the press, so a press written with its release is taken once. */
#define EVENT_HOLD_READS 4
#define PAD_FDS_MAX 256

/* Reads still to refuse on each pad descriptor; -1: not a pad. */
static int hold_reads[PAD_FDS_MAX];
static int pads_known = 0;

static int is_fifo(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

static int is_pad(int fd) { return pads_known && fd >= 0 && fd < PAD_FDS_MAX && hold_reads[fd] >= 0 && is_fifo(fd); }

static void mark_pad(int fd) {
  if (!pads_known) {
    for (int i = 0; i < PAD_FDS_MAX; i++) hold_reads[i] = -1;
    pads_known = 1;
  }
  if (fd >= 0 && fd < PAD_FDS_MAX) hold_reads[fd] = 0;
}

static int env_count(const char* name, int fallback) {
  const char* text = getenv(name);
  return text && *text ? atoi(text) : fallback;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (_IOC_TYPE(request) == 'j' && is_fifo(fd)) {
    if (request == JSIOCGVERSION) {
      mark_pad(fd);
      *(int*)arg = JS_VERSION;
      return 0;
    }
    if (request == JSIOCGAXES) {
      *(unsigned char*)arg = (unsigned char)env_count("PAD_AXES", 2);
      return 0;
    }
    if (request == JSIOCGBUTTONS) {
      *(unsigned char*)arg = (unsigned char)env_count("PAD_BUTTONS", 11);
      return 0;
    }
    if (_IOC_NR(request) == _IOC_NR(JSIOCGNAME(0))) {
      const char name[] = "Test pad";
      size_t size = _IOC_SIZE(request);
      if (size > sizeof name) size = sizeof name;
      memcpy(arg, name, size);
      return (int)size;
    }
  }
  int (*real_ioctl)(int, unsigned long, void*) = (int (*)(int, unsigned long, void*))dlsym(RTLD_NEXT, "ioctl");
  return real_ioctl(fd, request, arg);
}

ssize_t read(int fd, void* buf, size_t count) {
  static ssize_t (*real_read)(int, void*, size_t) = NULL;
  if (!real_read) real_read = (ssize_t (*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (!is_pad(fd)) return real_read(fd, buf, count);
  if (hold_reads[fd] > 0) {
    hold_reads[fd]--;
    errno = EAGAIN;
    return -1;
  }
  if (count > sizeof(struct js_event)) count = sizeof(struct js_event);
  ssize_t got = real_read(fd, buf, count);
  if (got > 0) hold_reads[fd] = EVENT_HOLD_READS;
  if (got == 0) {
    /* No writer is left: the test pulled the pad out. joydev answers a read
     * of a device that has gone away with ENODEV. */
    errno = ENODEV;
    return -1;
  }
  return got;
}
