#include "runtime/quoted_name.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(QuotedNameTest, ControlCharactersAndStrayBytesQuoteTheWholeName) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      // Plain names, UTF-8 letters and shell characters included, stay as they are.
      {"SALES.DBF", "SALES.DBF"},
      {"Kundenübersicht.DBF", "Kundenübersicht.DBF"},
      {"客户.DBF", "客户.DBF"},
      {"it's a \\ name.DBF", "it's a \\ name.DBF"},
      {"", ""},
      // Control bytes: C letters where there are some, octal otherwise, three digits even
      // before a digit.
      {"B\033[31mAD.DBF", "$'B\\033[31mAD.DBF'"},
      {"NL\nfake.DBF", "$'NL\\nfake.DBF'"},
      {"\a\b\t\n\v\f\r", "$'\\a\\b\\t\\n\\v\\f\\r'"},
      {"\0331", "$'\\0331'"},
      {"\x01\x1f\x7f", "$'\\001\\037\\177'"},
      // Once quoted, backslash and quote are escaped; other letters stay.
      {"it's\n\\ü", "$'it\\'s\\n\\\\ü'"},
      // The title and clear sequences of a name that would drive the terminal.
      {"P\033]0;PWNED\a\033[2J.DBF", "$'P\\033]0;PWNED\\a\\033[2J.DBF'"},
      // C1 controls and bidirectional overrides in UTF-8: every byte in octal.
      {"A\xc2\x9b"
       "31mB",
       "$'A\\302\\23331mB'"},
      {"\xc2\x80\xc2\x9f", "$'\\302\\200\\302\\237'"},
      {"evil\xe2\x80\xae"
       "FBD.exe",
       "$'evil\\342\\200\\256FBD.exe'"},
      {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "$'\\342\\200\\252\\342\\201\\246\\342\\201\\251'"},
      // Neighbours of those ranges are ordinary characters.
      {"\xc2\xa0\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xc2\xa0\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      // Bytes that are not UTF-8: a CP437 name, a cut sequence, an overlong form, a
      // surrogate, past U+10FFFF; valid characters beside them stay as they are.
      {"PR\x9a"
       "F.DBF",
       "$'PR\\232F.DBF'"},
      {"ü\xc3", "$'ü\\303'"},
      {"\xc0\xaf", "$'\\300\\257'"},
      {"\xed\xa0\x80", "$'\\355\\240\\200'"},
      {"\xf4\x90\x80\x80", "$'\\364\\220\\200\\200'"},
      {"\xff'", "$'\\377\\''"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_name(c.name), c.shown) << c.name;
}

// What bash makes of each quoted name pasted back into it is the name, byte for byte:
// names with every kind of troublesome byte, and random ones.
TEST(QuotedNameTest, BashGivesEveryQuotedNameBackByteForByte) {
  if (std::system("bash -c true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  std::vector<std::string> names = {"B\033[31mAD.DBF",
                                    "NL\nfake.DBF",
                                    "it's\\\n",
                                    "\0337",
                                    "\\'\\\x01",
                                    "a\xe2\x80\xae"
                                    "b",
                                    "\xc3\x28",
                                    "$(touch PWNED)\n",
                                    "`id`\x7f",
                                    "!!\t*"};
  std::mt19937 random(25);
  std::uniform_int_distribution<int> length(1, 24), byte(1, 255);  // a file name holds no NUL
  for (int i = 0; i < 2000; ++i) {
    std::string name;
    for (int n = length(random); n > 0; --n) name += static_cast<char>(byte(random));
    names.push_back(name);
  }
  char pattern[] = "/tmp/quarnel-quoted-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::string expected;
  {
    std::ofstream script(dir / "names.sh", std::ios::binary);
    for (const std::string& name : names) {
      const std::string quoted = quoted_name(name);
      if (quoted == name) continue;  // a plain name is not meant for a shell as it is
      EXPECT_EQ(quoted.find('\n'), std::string::npos) << quoted;
      script << "printf '%s\\0' " << quoted << "\n";
      expected += name + '\0';
    }
  }
  const std::string command = "cd '" + dir.string() + "' && bash names.sh > out 2> err";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream out(dir / "out", std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(got == expected) << "bash gave other bytes back";
  EXPECT_FALSE(fs::exists(dir / "PWNED"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quarnel
