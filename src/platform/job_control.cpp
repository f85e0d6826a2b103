/*
 * Works out terminal modes and stop decisions from its arguments alone, making no system calls.
 */
#include "platform/job_control.h"

#include <csignal>

namespace quarnel::job_control {

termios raw_modes(const termios& found) {
  termios raw = found;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CSIZE is a mask of several bits, so it is cleared before CS8 is set.
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // A read blocks until at least one byte is there, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool still_raw(const termios& now, const termios& raw) {
  // The fields raw mode sets; the speeds and the other control characters may differ.
  return now.c_iflag == raw.c_iflag && now.c_oflag == raw.c_oflag && now.c_cflag == raw.c_cflag &&
         now.c_lflag == raw.c_lflag && now.c_cc[VMIN] == raw.c_cc[VMIN] && now.c_cc[VTIME] == raw.c_cc[VTIME];
}

Resume on_continue(pid_t foreground, pid_t own_group, const termios& now, const termios& raw) {
  Resume r;
  // A negative group means unknown and counts as background, so both flags stay false.
  if (foreground < 0 || foreground != own_group) return r;
  r.take_back = true;
  r.save_modes = !still_raw(now, raw);
  return r;
}

bool stops(int sig, pid_t foreground, pid_t own_group) {
  if (sig != SIGTTIN && sig != SIGTTOU) return true;
  return foreground < 0 || foreground != own_group;
}

}  // namespace quarnel::job_control
