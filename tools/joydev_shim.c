/* Test helper: a joystick without a device. Preloaded into the game
 * (LD_PRELOAD), it answers the joydev ioctls Allegro's Linux joystick driver
 * asks for any FIFO it opens, so that a test can point Allegro's
 * joystick_device setting at a FIFO and write struct js_event records into
 * it. Every other ioctl goes to the C library. PAD_AXES and PAD_BUTTONS in
 * the environment set the pad's shape (default 2 axes, 11 buttons). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/joystick.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

static int env_count(const char* name, int fallback) {
  const char* text = getenv(name);
  return text && *text ? atoi(text) : fallback;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && _IOC_TYPE(request) == 'j') {
    if (request == JSIOCGVERSION) {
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
