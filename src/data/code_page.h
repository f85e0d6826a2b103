// Code pages of table text and their conversion to UTF-8, through the C library's iconv.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quarnel {

// The UTF-8 form of one byte of a single-byte code page.
struct Utf8Glyph {
  char bytes[7];
  std::uint8_t length;
};

// A code page that iconv knows. Single-byte pages convert through a table of 256 glyphs
// built at open; other pages go through iconv for each text. A byte (or sequence) that
// is not valid in the page becomes U+FFFD and is counted.
class CodePage {
 public:
  // Why a name opens no page.
  enum class Refusal { NoName, Unknown, ChangesAscii, OutOfMemory, NoDescriptors };

  // Null when `name` is no code page name (see code_page_name), when iconv does not know
  // it, or when it is no ASCII-compatible page (each of the bytes 0x20 to 0x7E alone the
  // same character in UTF-8), or when there is no memory for it, or no file descriptor
  // to load its converter with; then `why`, when given, says which, and for the last
  // `system_error` (when given) gets EMFILE or ENFILE.
  static std::unique_ptr<CodePage> open(const std::string& name, Refusal* why = nullptr, int* system_error = nullptr);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  const std::string& name() const { return name_; }
  bool single_byte() const { return single_byte_; }
  // The bytes below 0x80 stand for the same characters as in UTF-8.
  bool ascii_compatible() const { return ascii_compatible_; }
  // Single-byte pages only.
  const std::array<Utf8Glyph, 256>& glyphs() const { return glyphs_; }
  bool invalid(unsigned char byte) const { return invalid_[byte]; }

  // Converts n bytes to UTF-8 at `out`, which has room for max_utf8(n) bytes; returns the
  // bytes written. With `more`, a character cut at the end of the input is kept and
  // finished by the next call (for texts that arrive in pieces); otherwise it is invalid.
  std::size_t convert(const char* p, std::size_t n, char* out, bool more = false);
  static constexpr std::size_t max_utf8(std::size_t n) { return 4 * n + 64; }

  // Invalid bytes met so far. A caller that converts through glyphs() itself adds the
  // invalid bytes it met with count_invalid.
  std::uint64_t invalid_count() const { return invalid_count_; }
  void count_invalid(std::uint64_t n) { invalid_count_ += n; }

 private:
  CodePage() = default;
  std::size_t convert_multibyte(const char* p, std::size_t n, char* out, bool more);
  std::size_t mend_utf8(char* out, std::size_t n, std::size_t room);

  std::string name_;
  void* iconv_ = nullptr;  // iconv_t of the page to UTF-8; multi-byte pages only
  bool single_byte_ = false;
  bool ascii_compatible_ = false;
  std::array<Utf8Glyph, 256> glyphs_{};
  std::array<bool, 256> invalid_{};
  std::uint64_t invalid_count_ = 0;
  std::string carry_;   // the start of a character cut off by the previous piece
  std::string joined_;  // the carry and the next piece, converted together
  std::string mended_;  // converted text whose broken sequences are being replaced
};

// A name that can be a code page's: not empty, of ASCII letters, digits and "-_.:()" only.
// iconv would take "" for the locale's own page, and other bytes are not worth showing.
bool code_page_name(const std::string& name);

// The code page that a table's language driver byte (header offset 29) names; none for
// 0 and for bytes that name no known page. 0x69 is Mazovia, which CodePage opens by the
// name MAZOVIA: CP437 with the 18 Polish letters in its places.
std::optional<std::string> language_driver_code_page(unsigned char id);

// The iconv name for the text of a `.cpg` file ("UTF-8", "1252", "ANSI 1251", "88591",
// "CP850" ...); none when the file holds no name.
std::optional<std::string> cpg_code_page(const std::string& text);

// Where a table's code page comes from, in order: the name given by the user, the `.cpg`
// file beside the table (same base name), the language driver byte, else CP437.
struct CodePageChoice {
  std::string name;
  enum class Source { Given, CpgFile, LanguageDriver, Default } source;
};
CodePageChoice choose_code_page(const std::optional<std::string>& given, const std::string& table_path,
                                unsigned char language_driver);

// For a page taken by default (no .cpg file, a language driver byte of 0 or of no known
// page): the words that say so and how to choose another, "no code page recorded, text
// read as CP437 (--encoding chooses another)" or "language driver 0xF0 unknown, text read
// as CP437 (--encoding chooses another)". None for a page the table or the user named.
// An export says them once, after the table's name, when its text or a field name holds
// a byte of 0x80 or above, where the guess matters.
std::optional<std::string> unrecorded_code_page_note(const CodePageChoice& choice, unsigned char language_driver);

}  // namespace quarnel
