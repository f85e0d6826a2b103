/*
 * Translates file failures between errno values, DOS codes and message text. An errno value
 * becomes a DOS code by a fixed mapping, which open_failure_code refines for ENOENT by looking at
 * the directory. For text, dos_error_words uses its own phrases, while system_error_words takes
 * the C library's and goes from the DOS code back to an errno value when it is given none.
 */
#include "platform/dos_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/file_path.h"
#include "platform/system_calls.h"

namespace quarnel {

int dos_code_from_errno(int err) {
  switch (err) {
    case ENOENT: return kDosNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosNoHandles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case EWOULDBLOCK: return kDosSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDosDiskFull;
    // Unlisted values such as EIO also end here, so code 5 alone does not prove a permission
    // problem; the errno value has to be kept beside it.
    default: return kDosAccessDenied;
  }
}

std::string dos_error_words(int code) {
  const char* words = nullptr;
  switch (code) {
    case kDosNotFound: words = "not found"; break;
    case kDosPathNotFound: words = "path not found"; break;
    case kDosNoHandles: words = "too many open files"; break;
    case kDosAccessDenied: words = "access denied"; break;
    case kDosInvalidHandle: words = "invalid handle"; break;
    case kDosWriteFault: words = "write fault"; break;
    case kDosReadFault: words = "read fault"; break;
    case kDosSharingViolation: words = "in use by another open file (sharing violation)"; break;
    case kDosDiskFull: words = "disk full"; break;
    default: return "DOS error " + std::to_string(code);
  }
  return std::string(words) + " (DOS error " + std::to_string(code) + ")";
}

std::string system_error_words(int system_error, int dos_code) {
  // The way back is lossy: EDQUOT and EFBIG both became kDosDiskFull, which returns as ENOSPC.
  if (system_error == 0) {
    switch (dos_code) {
      case kDosNotFound: system_error = ENOENT; break;
      case kDosPathNotFound: system_error = ENOTDIR; break;
      case kDosNoHandles: system_error = EMFILE; break;
      case kDosAccessDenied: system_error = EACCES; break;
      case kDosInvalidHandle: system_error = EBADF; break;
      case kDosReadFault:
      case kDosWriteFault: system_error = EIO; break;
      case kDosDiskFull: system_error = ENOSPC; break;
      case kDosSharingViolation: return "in use by another program";
      default: return "DOS error " + std::to_string(dos_code);
    }
  }
  // A lock another program holds is no shortage of resources.
  if (system_error == EWOULDBLOCK && dos_code == kDosSharingViolation) return "in use by another program";
  // The C locale's words, made once and never changed; without it, the number.
  static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c_locale == static_cast<locale_t>(nullptr)) return "error " + std::to_string(system_error);
  return ::strerror_l(system_error, c_locale);
}

int open_failure_code(int err, const std::string& path) {
  if (err != ENOENT) return dos_code_from_errno(err);
  std::string dir = split_path(path).directory;
  // A bare name is looked up in the current directory, so only the file can be missing.
  if (dir.empty()) return kDosNotFound;
  struct stat st;
  // For "/data/SALES.DBF" the result is 2 if "/data" is a directory, else 3. This stat may
  // overwrite errno, so a caller that needs the value must save it first.
  return system_calls().stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kDosNotFound : kDosPathNotFound;
}

}  // namespace quarnel
