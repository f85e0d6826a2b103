// Code pages: the conversion tables built from iconv, multi-byte pages, and where a
// table's page comes from.
#include "data/code_page.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "support/data_fixture.h"

namespace quarnel::testing {
namespace {

std::string converted(CodePage& page, const std::string& bytes, bool more = false) {
  std::string out(CodePage::max_utf8(bytes.size()), '\0');
  out.resize(page.convert(bytes.data(), bytes.size(), out.data(), more));
  return out;
}

TEST(CodePageTest, SingleBytePagesConvertThroughTheirTable) {
  struct Case {
    const char* page;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"CP437", "A\x82\xB0\xE1", "A\xC3\xA9\xE2\x96\x91\xC3\x9F"},  // A é ░ ß
      {"CP850", "\x90\xD0", "\xC3\x89\xC3\xB0"},                    // É ð
      {"CP1251", "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},       // При
      {"CP1252", "\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},               // € é
      {"MACINTOSH", "\x8E", "\xC3\xA9"},                            // é
  };
  for (const auto& c : cases) {
    auto page = CodePage::open(c.page);
    ASSERT_TRUE(page) << c.page;
    EXPECT_TRUE(page->single_byte()) << c.page;
    EXPECT_TRUE(page->ascii_compatible()) << c.page;
    EXPECT_EQ(converted(*page, c.bytes), c.utf8) << c.page;
    EXPECT_EQ(page->invalid_count(), 0u) << c.page;
  }
}

TEST(CodePageTest, BytesOutsideThePageBecomeTheReplacementCharacterAndAreCounted) {
  auto page = CodePage::open("CP1252");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->invalid(0x81));
  EXPECT_FALSE(page->invalid(0x80));
  EXPECT_EQ(converted(*page, "a\x81z\x8D"), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
  EXPECT_EQ(page->invalid_count(), 2u);
}

TEST(CodePageTest, MultiBytePagesConvertTextByTextAndFinishCutCharacters) {
  auto page = CodePage::open("CP932");
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->single_byte());
  const std::string a = "\x82\xA0", a_utf8 = "\xE3\x81\x82";  // あ
  EXPECT_EQ(converted(*page, "x" + a + ","), "x" + a_utf8 + ",");
  // A lead byte at the end of one piece is finished by the next.
  EXPECT_EQ(converted(*page, "x\x82", true), "x");
  EXPECT_EQ(converted(*page, "\xA0y"), a_utf8 + "y");
  EXPECT_EQ(page->invalid_count(), 0u);
  // At the end of a whole text, and inside one, a broken character is invalid.
  EXPECT_EQ(converted(*page, "y\x82"), "y\xEF\xBF\xBD");
  EXPECT_EQ(converted(*page, "\xFF" + a), "\xEF\xBF\xBD" + a_utf8);
  EXPECT_EQ(page->invalid_count(), 2u);

  auto utf8 = CodePage::open("UTF-8");
  ASSERT_TRUE(utf8);
  EXPECT_FALSE(utf8->single_byte());
  EXPECT_TRUE(utf8->ascii_compatible());
  EXPECT_EQ(converted(*utf8, "\xC3\xA9\xC3"), "\xC3\xA9\xEF\xBF\xBD");
  // A surrogate and a code point beyond U+10FFFF (which iconv lets through) are no
  // characters to write.
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(converted(*utf8,
                      "a\xED\xA0\x80"
                      "b\xF4\x90\x80\x80"
                      "c"),
            "a" + fffd + fffd + fffd + "b" + fffd + "c");
  EXPECT_EQ(utf8->invalid_count(), 5u);
}

TEST(CodePageTest, UnknownNamesAndNoNamesOpenNothing) {
  // iconv takes "" for the locale's page; the next are not names; the last are pages in
  // which ASCII text is other bytes.
  for (const std::string& name :
       std::vector<std::string>{"NO-SUCH-PAGE-42", "", "!!!", "UTF 8", std::string("UTF-8\0", 6), "CP1251\xFF",
                                "WCHAR_T", "UTF-16", "UTF-32", "UTF-7", "CP037"})
    EXPECT_FALSE(CodePage::open(name)) << name;
  EXPECT_TRUE(CodePage::open("ISO_8859-1:1987"));
}

// A page whose converter cannot be loaded for want of a descriptor is not said to be
// unknown: run in a child, under a low limit, with every descriptor taken, for a page that
// this process has not loaded yet. One page is opened first, as the program does, since
// the C library reads its list of converters with the first and never tries again. 0: as
// wanted; the other statuses say what was not.
TEST(CodePageTest, NoDescriptorToLoadAConverterIsToldApartFromAnUnknownPage) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!CodePage::open("CP437")) ::_exit(9);
    rlimit limit{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
    CodePage::Refusal why{};
    int err = 0;
    if (CodePage::open("CP1125", &why, &err)) ::_exit(11);
    if (why != CodePage::Refusal::NoDescriptors) ::_exit(12);
    if (err != EMFILE) ::_exit(13);
    for (int fd : taken) ::close(fd);
    // With descriptors again the page opens, and an unknown name is unknown.
    if (!CodePage::open("CP1125", &why)) ::_exit(14);
    if (CodePage::open("NO-SUCH-PAGE-42", &why) || why != CodePage::Refusal::Unknown) ::_exit(15);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CodePageTest, LanguageDriverBytes) {
  struct Case {
    unsigned char id;
    const char* page;
  } cases[] = {{0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x04, "MACINTOSH"},
               {0x57, "CP1252"}, {0x59, "CP1252"}, {0x64, "CP852"},  {0x65, "CP866"},
               {0x6A, "CP737"},  {0x7B, "CP932"},  {0x4D, "CP936"},  {0xC8, "CP1250"},
               {0xC9, "CP1251"}, {0xCB, "CP1253"}, {0x7E, "CP1256"}, {0x69, "MAZOVIA"}};
  for (const auto& c : cases) EXPECT_EQ(language_driver_code_page(c.id), c.page) << int(c.id);
  EXPECT_EQ(language_driver_code_page(0x00), std::nullopt);
  EXPECT_EQ(language_driver_code_page(0xFF), std::nullopt);
  // Every page the table names is one that iconv can convert.
  for (int id = 0; id < 256; ++id) {
    if (auto name = language_driver_code_page(static_cast<unsigned char>(id))) {
      EXPECT_TRUE(CodePage::open(*name)) << *name;
    }
  }
}

// Mazovia is CP437 with the Polish letters in 18 places (0xA2 is the same ó), under its
// own name in any case.
TEST(CodePageTest, MazoviaIsCp437WithThePolishLetters) {
  const std::map<unsigned char, std::string> polish = {{0x86, "ą"}, {0x8D, "ć"}, {0x8F, "Ą"}, {0x90, "Ę"}, {0x91, "ę"},
                                                       {0x92, "ł"}, {0x95, "Ć"}, {0x98, "Ś"}, {0x9C, "Ł"}, {0x9E, "ś"},
                                                       {0xA0, "Ź"}, {0xA1, "Ż"}, {0xA2, "ó"}, {0xA3, "Ó"}, {0xA4, "ń"},
                                                       {0xA5, "Ń"}, {0xA6, "ź"}, {0xA7, "ż"}};
  auto mazovia = CodePage::open("mazovia");
  auto cp437 = CodePage::open("CP437");
  ASSERT_TRUE(mazovia && cp437);
  EXPECT_TRUE(mazovia->single_byte() && mazovia->ascii_compatible());
  const auto glyph = [](const CodePage& page, int b) {
    return std::string(page.glyphs()[b].bytes, page.glyphs()[b].length);
  };
  for (int b = 0; b < 256; ++b) {
    auto letter = polish.find(static_cast<unsigned char>(b));
    EXPECT_EQ(glyph(*mazovia, b), letter != polish.end() ? letter->second : glyph(*cp437, b)) << b;
    EXPECT_FALSE(mazovia->invalid(static_cast<unsigned char>(b)));
  }
  char out[CodePage::max_utf8(4)];
  EXPECT_EQ(std::string(out, mazovia->convert("\x9C\xA2"
                                              "d\xA6",
                                              4, out)),
            "Łódź");
}

// The line for a page taken by default; none for a page the table or the user named.
TEST(CodePageTest, UnrecordedCodePageNote) {
  using Source = CodePageChoice::Source;
  EXPECT_EQ(unrecorded_code_page_note({"CP437", Source::Default}, 0),
            "no code page recorded, text read as CP437 (--encoding chooses another)");
  EXPECT_EQ(unrecorded_code_page_note({"CP437", Source::Default}, 0xF0),
            "language driver 0xF0 unknown, text read as CP437 (--encoding chooses another)");
  for (Source s : {Source::Given, Source::CpgFile, Source::LanguageDriver})
    EXPECT_EQ(unrecorded_code_page_note({"CP850", s}, 0), std::nullopt);
}

TEST(CodePageTest, CpgFileTexts) {
  struct Case {
    std::string text;
    std::optional<std::string> page;
  } cases[] = {
      {"UTF-8", "UTF-8"},      {"1252\r\n", "CP1252"},    {"CP850", "CP850"},
      {"88591", "ISO-8859-1"}, {"ANSI 1251", "CP1251"},   {"\xEF\xBB\xBF 866 \n", "CP866"},
      {"", std::nullopt},      {" \t\r\n", std::nullopt}, {"windows-1250", "windows-1250"},
      {"65001\r\n", "UTF-8"},  {"ANSI 65001", "UTF-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(cpg_code_page(c.text), c.page) << c.text;
}

using CodePageChoiceTest = DataTest;

TEST_F(CodePageChoiceTest, GivenNameThenCpgFileThenLanguageDriverThenCp437) {
  using Source = CodePageChoice::Source;
  auto choice = choose_code_page(std::nullopt, "T.DBF", 0);
  EXPECT_EQ(choice.name, "CP437");
  EXPECT_EQ(choice.source, Source::Default);
  choice = choose_code_page(std::nullopt, "T.DBF", 0xC9);
  EXPECT_EQ(choice.name, "CP1251");
  EXPECT_EQ(choice.source, Source::LanguageDriver);
  write_file("t.CPG", "1250\n");  // found without regard to case
  choice = choose_code_page(std::nullopt, "T.DBF", 0xC9);
  EXPECT_EQ(choice.name, "CP1250");
  EXPECT_EQ(choice.source, Source::CpgFile);
  choice = choose_code_page(std::string("CP850"), "T.DBF", 0xC9);
  EXPECT_EQ(choice.name, "CP850");
  EXPECT_EQ(choice.source, Source::Given);
  write_file("t.CPG", "\r\n");  // no name in it: the next source counts
  EXPECT_EQ(choose_code_page(std::nullopt, "T.DBF", 0xC9).name, "CP1251");
}

}  // namespace
}  // namespace quarnel::testing
