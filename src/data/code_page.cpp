#include "data/code_page.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "data/file_name.h"
#include "platform/dos_file.h"
#include "runtime/text.h"

namespace quarnel {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

iconv_t as_iconv(void* cd) { return static_cast<iconv_t>(cd); }

// The length of the UTF-8 character at p, of at most n bytes; 0 when it is none: a stray
// byte, a cut or overlong form, a surrogate or a code point beyond U+10FFFF.
std::size_t utf8_length(const unsigned char* p, std::size_t n) {
  const unsigned lead = p[0];
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || length > n) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  const unsigned second = p[1];
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

// Whether n bytes are UTF-8 characters only.
bool valid_utf8(const char* p, std::size_t n) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
  for (std::size_t i = 0, step; i < n; i += step)
    if ((step = utf8_length(bytes + i, n - i)) == 0) return false;
  return true;
}

// What one byte alone converts to.
enum class ByteResult { Glyph, Invalid, Incomplete };
ByteResult convert_byte(iconv_t cd, unsigned char byte, Utf8Glyph& glyph) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in = static_cast<char>(byte);
  char out[16];
  char* in_p = &in;
  char* out_p = out;
  std::size_t in_left = 1, out_left = sizeof out;
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<std::size_t>(-1))
    return errno == EINVAL ? ByteResult::Incomplete : ByteResult::Invalid;
  iconv(cd, nullptr, nullptr, &out_p, &out_left);  // a stateful page's pending output
  std::size_t n = sizeof out - out_left;
  // A byte that gives nothing (a shift byte) or a long sequence does not stand for one
  // character of its own: such pages convert text by text.
  if (in_left != 0 || n == 0 || n > sizeof glyph.bytes) return ByteResult::Incomplete;
  if (!valid_utf8(out, n)) return ByteResult::Invalid;
  std::memcpy(glyph.bytes, out, n);
  glyph.length = static_cast<std::uint8_t>(n);
  return ByteResult::Glyph;
}

// Mazovia, the Polish page of DOS that iconv does not know: CP437 with the Polish letters
// in 18 of its places (0xA2 is ó in both).
constexpr char kMazovia[] = "MAZOVIA";
struct Letter {
  unsigned char byte;
  const char* utf8;
};
constexpr Letter kMazoviaLetters[] = {
    {0x86, "\u0105"}, {0x8D, "\u0107"}, {0x8F, "\u0104"}, {0x90, "\u0118"}, {0x91, "\u0119"}, {0x92, "\u0142"},
    {0x95, "\u0106"}, {0x98, "\u015A"}, {0x9C, "\u0141"}, {0x9E, "\u015B"}, {0xA0, "\u0179"}, {0xA1, "\u017B"},
    {0xA2, "\u00F3"}, {0xA3, "\u00D3"}, {0xA4, "\u0144"}, {0xA5, "\u0143"}, {0xA6, "\u017A"}, {0xA7, "\u017C"},
};

}  // namespace

bool code_page_name(const std::string& name) {
  auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("-_.:()").find(c) != std::string_view::npos;
  };
  return !name.empty() && std::all_of(name.begin(), name.end(), allowed);
}

namespace {

// EMFILE or ENFILE when the failure of iconv_open (`err`) came from a lack of file
// descriptors, else 0. The C library says EINVAL when it cannot load the page's module,
// whatever kept it from opening the file, so whether a descriptor can be had now tells.
int descriptor_shortage(int err) {
  if (err == EMFILE || err == ENFILE) return err;
  const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
    return 0;
  }
  return errno == EMFILE || errno == ENFILE ? errno : 0;
}

}  // namespace

std::unique_ptr<CodePage> CodePage::open(const std::string& name, Refusal* why, int* system_error) {
  auto refuse = [why](Refusal r) {
    if (why) *why = r;
    return nullptr;
  };
  if (!code_page_name(name)) return refuse(Refusal::NoName);
  const bool mazovia = ascii_upper(name) == kMazovia;
  iconv_t cd = iconv_open("UTF-8", mazovia ? "CP437" : name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (errno == ENOMEM) return refuse(Refusal::OutOfMemory);
    if (const int shortage = descriptor_shortage(errno)) {
      if (system_error) *system_error = shortage;
      return refuse(Refusal::NoDescriptors);
    }
    return refuse(Refusal::Unknown);
  }
  std::unique_ptr<CodePage> page(new CodePage());
  page->name_ = name;
  page->iconv_ = cd;
  page->single_byte_ = true;
  page->ascii_compatible_ = true;
  for (int b = 0; b < 256; ++b) {
    Utf8Glyph& g = page->glyphs_[b];
    switch (convert_byte(cd, static_cast<unsigned char>(b), g)) {
      case ByteResult::Glyph: break;
      case ByteResult::Invalid:
        std::memcpy(g.bytes, kReplacement, 3);
        g.length = 3;
        page->invalid_[b] = true;
        break;
      case ByteResult::Incomplete: page->single_byte_ = false; break;
    }
    const bool itself = g.length == 1 && g.bytes[0] == static_cast<char>(b);
    // A page whose letters, digits and signs are other bytes (UTF-16, EBCDIC) would make
    // output that is no UTF-8 text of the table: no page the tables are read in.
    if (b >= 0x20 && b <= 0x7E && !itself) return refuse(Refusal::ChangesAscii);
    if (b < 0x80 && !itself) page->ascii_compatible_ = false;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (mazovia) {
    for (const Letter& l : kMazoviaLetters) {
      Utf8Glyph& g = page->glyphs_[l.byte];
      g.length = static_cast<std::uint8_t>(std::strlen(l.utf8));
      std::memcpy(g.bytes, l.utf8, g.length);
    }
  }
  return page;
}

CodePage::~CodePage() {
  if (iconv_) iconv_close(as_iconv(iconv_));
}

std::size_t CodePage::convert(const char* p, std::size_t n, char* out, bool more) {
  if (!single_byte_) return convert_multibyte(p, n, out, more);
  char* const start = out;
  for (std::size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    const Utf8Glyph& g = glyphs_[b];
    std::memcpy(out, g.bytes, g.length);
    out += g.length;
    invalid_count_ += invalid_[b];
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t CodePage::convert_multibyte(const char* p, std::size_t n, char* out, bool more) {
  if (!carry_.empty()) {
    joined_.assign(carry_);
    joined_.append(p, n);
    carry_.clear();
    p = joined_.data();
    n = joined_.size();
  }
  iconv_t cd = as_iconv(iconv_);
  char* in_p = const_cast<char*>(p);
  std::size_t in_left = n;
  char* out_p = out;
  std::size_t out_left = max_utf8(n);
  while (in_left > 0) {
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno == EINVAL && more) {
      carry_.assign(in_p, in_left);
      return static_cast<std::size_t>(out_p - out);
    }
    if (errno != EILSEQ && errno != EINVAL) break;  // no room: cannot happen within max_utf8
    std::memcpy(out_p, kReplacement, 3);
    out_p += 3;
    out_left -= 3;
    ++in_p;
    --in_left;
    ++invalid_count_;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (!more) {
    iconv(cd, nullptr, nullptr, &out_p, &out_left);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return mend_utf8(out, static_cast<std::size_t>(out_p - out), max_utf8(n));
}

// A converter may give what is no UTF-8 character (a surrogate, a code point beyond
// U+10FFFF): each such sequence becomes U+FFFD, counted. Its lead byte and the
// continuation bytes after it are at least as long as U+FFFD, except for a stray byte,
// and the text is cut short before it outgrows `room`.
std::size_t CodePage::mend_utf8(char* out, std::size_t n, std::size_t room) {
  if (valid_utf8(out, n)) return n;
  mended_.clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(out);
  for (std::size_t i = 0; i < n;) {
    if (mended_.size() + 4 > room) break;
    if (std::size_t step = utf8_length(bytes + i, n - i)) {
      mended_.append(out + i, step);
      i += step;
      continue;
    }
    mended_.append(kReplacement, 3);
    ++invalid_count_;
    for (++i; i < n && (bytes[i] & 0xC0) == 0x80; ++i) {}
  }
  std::memcpy(out, mended_.data(), mended_.size());
  return mended_.size();
}

std::optional<std::string> language_driver_code_page(unsigned char id) {
  switch (id) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B: return "CP437";
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37: return "CP850";
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59: return "CP1252";
    case 0x04: return "MACINTOSH";
    case 0x08:
    case 0x17:
    case 0x66: return "CP865";
    case 0x13:
    case 0x7B: return "CP932";
    case 0x1C:
    case 0x6C: return "CP863";
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87: return "CP852";
    case 0x24: return "CP860";
    case 0x26:
    case 0x65: return "CP866";
    case 0x4D:
    case 0x7A: return "CP936";
    case 0x4E:
    case 0x79: return "CP949";
    case 0x4F:
    case 0x78: return "CP950";
    case 0x50:
    case 0x7C: return "CP874";
    case 0x67: return "CP861";
    case 0x69: return kMazovia;
    case 0x6A:
    case 0x86: return "CP737";
    case 0x6B:
    case 0x88: return "CP857";
    case 0x7D: return "CP1255";
    case 0x7E: return "CP1256";
    case 0x96: return "MAC-CYRILLIC";
    case 0x97: return "MAC-CENTRALEUROPE";
    case 0xC8: return "CP1250";
    case 0xC9: return "CP1251";
    case 0xCA: return "CP1254";
    case 0xCB: return "CP1253";
    case 0xCC: return "CP1257";
    default: return std::nullopt;
  }
}

std::optional<std::string> cpg_code_page(const std::string& text) {
  std::string name = text.substr(0, text.find_first_of("\r\n"));
  if (name.compare(0, 3, "\xEF\xBB\xBF") == 0) name.erase(0, 3);
  std::size_t first = name.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
  auto digits = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  };
  // A Windows code page number; 65001 is that system's number for UTF-8.
  auto windows_page = [](const std::string& number) { return number == "65001" ? "UTF-8" : "CP" + number; };
  if (digits(name)) {
    if (name.size() > 4 && name.compare(0, 4, "8859") == 0) return "ISO-8859-" + name.substr(4);
    return windows_page(name);
  }
  if (ascii_upper(name.substr(0, 5)) == "ANSI " && digits(name.substr(5))) return windows_page(name.substr(5));
  return name;
}

std::optional<std::string> unrecorded_code_page_note(const CodePageChoice& choice, unsigned char language_driver) {
  if (choice.source != CodePageChoice::Source::Default) return std::nullopt;
  const std::string why =
      language_driver == 0 ? "no code page recorded" : "language driver " + hex_byte(language_driver) + " unknown";
  return why + ", text read as " + choice.name + " (--encoding chooses another)";
}

CodePageChoice choose_code_page(const std::optional<std::string>& given, const std::string& table_path,
                                unsigned char language_driver) {
  using Source = CodePageChoice::Source;
  if (given) return {*given, Source::Given};
  // A FIFO or a device by that name is no .cpg file: it is never waited on.
  int dos_error = 0;
  DosFile cpg = DosFile::open(with_extension(table_path, ".cpg"), Access::Read, Sharing::DenyNone, dos_error);
  if (cpg.is_open()) {
    char text[256];
    const long long n = cpg.read(text, sizeof text);
    if (n > 0)
      if (auto name = cpg_code_page(std::string(text, static_cast<std::size_t>(n)))) return {*name, Source::CpgFile};
  }
  if (auto name = language_driver_code_page(language_driver)) return {*name, Source::LanguageDriver};
  return {"CP437", Source::Default};
}

}  // namespace quarnel
