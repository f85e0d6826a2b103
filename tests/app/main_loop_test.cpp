// The main routine, headless: keys from a script, and a hot key (F2)
// that looks at the screen wherever the program waits with hot keys running.
#include "app/main_loop.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/table.h"
#include "errors/errors.h"
#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"
#include "support/screen_recorder.h"
#include "support/table_builder.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kLater{1};

// A table with one character field NAME of width 10 and these records.
void write_table(const std::string& path, const std::vector<std::string>& names) {
  testing::TableBuilder t;
  t.field("NAME", 'C', 10);
  for (const std::string& name : names) t.record({name});
  t.write(path);
}

// A fresh system in a fresh current directory, with screen handlers for the reports.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ERRORSYS();
    install_screen_handlers();
    runtime().define_routine("PEEK", [this](const std::vector<Value>& args) {
      Peek p{screen().dump(), SETCOLOR(), runtime().depth(), LASTREC(), {}};
      for (const Value& a : args) p.args.push_back(a);
      peeks.push_back(std::move(p));
      return Value();
    });
    SET_KEY(K_F2, "PEEK");
    // Keys typed before the colour scheme enlarges the typeahead are dropped with it, so
    // the script's keys come once the program waits.
    sys.keys.pause(kLater);
  }

  // Runs the program to its end and gives its exit status.
  int run() {
    try {
      QUARNEL1();
    } catch (const SystemExit& e) {
      return e.status;
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << screen().dump();
      return -1;
    }
    ADD_FAILURE() << "QUARNEL1 returned";
    return -1;
  }

  static std::string row(const std::string& dump, int r) { return dump.substr(r * 81, 80); }

  struct Peek {
    std::string screen;
    std::string colour;
    std::size_t depth;
    long lastrec;
    std::vector<Value> args;
  };
  std::vector<Peek> peeks;
  testing::HeadlessSystem sys;
  testing::TempDir dir_;
  testing::InDirectory in_dir_{dir_.path()};
};

const std::string kLegendRow =
    std::string(19, '\xB0') + " \x18/\x19 HiLite   <>/\x1A Selects   ESC/\x1B Quits " + std::string(20, '\xB0');

TEST_F(AppTest, WorkScreenThenEscapeEndsWithTheStartColourAndAClearScreen) {
  write_table("SALES.DBF", {"Smith"});
  const std::string start_colour = SETCOLOR();
  sys.keys.key(raw::f(2)).key(27);
  EXPECT_EQ(run(), kExitOk);

  ASSERT_EQ(peeks.size(), 1u);
  const std::string& s = peeks[0].screen;
  EXPECT_EQ(row(s, 0), std::string(80, '\xB0'));
  EXPECT_EQ(row(s, 3),
            std::string(19, '\xB0') + " Make an ASCII delimited file from a .DBF " + std::string(19, '\xB0'));
  EXPECT_EQ(row(s, 22), kLegendRow);
  EXPECT_EQ(row(s, 12).substr(30, 10), "\xB3SALES.DBF");

  // After the end: the start-up colour, a blank screen, the cursor home.
  EXPECT_EQ(SETCOLOR(), start_colour);
  for (int r = 0; r <= kMaxRow; ++r) EXPECT_EQ(screen().row_text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(screen().row(), 0);
  EXPECT_EQ(screen().col(), 0);
}

TEST_F(AppTest, ShadeAndLegendColours) {
  write_table("SALES.DBF", {"Smith"});
  int shade = -1, legend = -1;
  runtime().define_routine("PEEK", [&](const std::vector<Value>&) {
    shade = screen().attr(0, 0);
    legend = screen().attr(22, 40);
    return Value();
  });
  sys.keys.key(raw::f(2)).key(raw::kLeft);
  EXPECT_EQ(run(), kExitOk);
  EXPECT_EQ(shade, 0x0B);   // attribute 11
  EXPECT_EQ(legend, 0x1F);  // +w/b
}

// The loop-edge polls show the heads of the main cycle and the picker loop on the first
// pass and their ends after that; the two screen clearings poll too.
TEST_F(AppTest, LoopEdgeLines) {
  write_table("ALPHA.DBF", {"a"});
  std::vector<Quarnel1Step> steps;
  runtime().set_loop_edge_hook([&] {
    if (runtime().routine_name() == "QUARNEL1") steps.push_back(static_cast<Quarnel1Step>(runtime().line()));
  });
  // Right (the picker again with a stuffed Enter), No, then Escape. The pause keeps the
  // later keys out of the typeahead that the stuffed Enter empties.
  sys.keys.key(raw::kRight).pause(kLater).text("n").key(27);
  EXPECT_EQ(run(), kExitOk);
  using enum Quarnel1Step;
  EXPECT_EQ(steps, (std::vector<Quarnel1Step>{ClearScreen, MainCycle, PickerLoop, PickerLoopEnd, MainCycleEnd,
                                              PickerLoop, FinalClear}));
}

TEST_F(AppTest, RightChoosesTheFirstTableAndNoWritesNothingButKeepsTheTableOpen) {
  write_table("ALPHA.DBF", {"a", "b"});
  write_table("BETA.DBF", {"c"});
  sys.keys.key(raw::kDown).key(raw::kRight).pause(kLater).key(raw::f(2)).text("n").key(raw::f(2)).key(27);
  EXPECT_EQ(run(), kExitOk);

  ASSERT_EQ(peeks.size(), 2u);
  EXPECT_EQ(row(peeks[0].screen, 11).substr(24, 30), "Make ALPHA.ASC from ALPHA.DBF?");
  EXPECT_EQ(row(peeks[0].screen, 9).substr(22, 36), "\xDA" + std::string(34, '\xC4') + "\xBF");
  EXPECT_EQ(peeks[1].lastrec, 2);  // still open in the picker after No
  EXPECT_FALSE(fs::exists("ALPHA.ASC"));
  EXPECT_EQ(LASTREC(), 0);  // the end closed it
}

TEST_F(AppTest, YesWritesShowsAndComesBackToAFreshList) {
  write_table("SALES.DBF", {"Smith", "Jones"});
  // Enter, Yes; a new table appears while the viewer shows; Escape; look; Escape.
  sys.keys.key(13).key(13);
  runtime().set_loop_edge_hook([&] {
    if (runtime().line() == step_line(Quarnel1Step::MainCycleEnd) && !fs::exists("NEW.DBF"))
      write_table("NEW.DBF", {"x"});
  });
  sys.keys.key(27).key(raw::f(2)).key(27);
  EXPECT_EQ(run(), kExitOk);

  EXPECT_EQ(testing::read_file("SALES.ASC"), "\"Smith\"\r\n\"Jones\"\r\n\x1a");
  ASSERT_EQ(peeks.size(), 1u);
  const std::string& s = peeks[0].screen;
  EXPECT_EQ(row(s, 22), kLegendRow);
  EXPECT_EQ(row(s, 12).substr(30, 8), "\xB3NEW.DBF");
  EXPECT_EQ(row(s, 13).substr(30, 10), "\xB3SALES.DBF");
  EXPECT_EQ(peeks[0].lastrec, 0);  // the copy closed every table
}

// A long name in UTF-8: the list and the question show its letters, shortened in the
// middle so that the boxes stay on the screen, and the output keeps the name's bytes.
TEST_F(AppTest, LongUtf8NameInTheListAndTheQuestion) {
  const std::string stem = "Kundenübersicht_Quartalsberichte_Nord_Süd_" + std::string(19, 'x') + "_2024";
  write_table(stem + ".DBF", {"Smith"});
  std::vector<testing::ScreenShot> seen;
  runtime().define_routine("PEEK", [&](const std::vector<Value>&) {
    seen.push_back(testing::ScreenShot::now());
    return Value();
  });
  sys.keys.key(raw::f(2)).key(13).key(raw::f(2)).key(13).key(27).key(27);
  EXPECT_EQ(run(), kExitOk);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text(12, 30, 21),
            "\xB3Kunden\x81"
            "be\xAF_2024.DBF\xB3");
  const testing::ScreenShot& question = seen[1];
  EXPECT_EQ(question.text(11, 2, 76),
            "\xB3 Make Kunden\x81"
            "bersich\xAFxxxxx_2024.ASC from Kunden\x81"
            "bersich\xAF"
            "xxxxx_2024.DBF?   \xB3");
  EXPECT_EQ(question.chr(9, 2), 0xDA);
  EXPECT_EQ(question.chr(14, 77), 0xD9);
  for (int r = 10; r <= 15; ++r) EXPECT_EQ(question.attr(r, 79), 0x06) << "the shadow on row " << r;
  EXPECT_EQ(testing::read_file(stem + ".ASC"), "\"Smith\"\r\n\x1a");
}

// F1 in the picker shows the page, any number of times; F1 on the page and in the
// question opens nothing; the picker and its colour are back afterwards.
TEST_F(AppTest, HelpFromThePickerOnly) {
  write_table("SALES.DBF", {"Smith"});
  sys.keys
      .key(raw::f(2))  // the picker
      .key(raw::f(1))
      .key(raw::f(1))
      .key(raw::f(2))
      .text("x")       // help, F1 ignored, look, leave
      .key(raw::f(2))  // the picker again
      .key(raw::f(1))
      .text("x")  // help again
      .key(13)
      .key(raw::f(1))
      .key(raw::f(2))
      .text("n")  // the question: F1 ignored, look, No
      .key(27);
  EXPECT_EQ(run(), kExitOk);

  ASSERT_EQ(peeks.size(), 4u);
  const Peek& help = peeks[1];
  EXPECT_EQ(help.colour.substr(0, 4), "W+/B");
  EXPECT_EQ(help.depth, peeks[0].depth + 1);  // one page, not two
  const std::string& s = help.screen;
  EXPECT_EQ(row(s, 3).substr(1, 78), "\xDA" + std::string(76, '\xC4') + "\xBF");
  EXPECT_EQ(row(s, 19).substr(1, 78), "\xC0" + std::string(76, '\xC4') + "\xD9");
  EXPECT_EQ(row(s, 5).substr(31, 11), "Quarnel 1.0");
  EXPECT_EQ(row(s, 13).substr(1, 74), "\xB3  a .DBF and press enter.  Answer Yes or No to make the .ASC file.  After");
  EXPECT_EQ(row(s, 16).substr(1, 78), "\xB3" + std::string(76, ' ') + "\xB3");
  EXPECT_EQ(row(s, 22).substr(19, 41), "              <press a key>              ");
  EXPECT_EQ(row(s, 22).substr(0, 19), std::string(19, '\xB0'));

  EXPECT_EQ(peeks[2].screen, peeks[0].screen);
  EXPECT_EQ(peeks[2].colour, peeks[0].colour);
  EXPECT_EQ(peeks[3].depth, peeks[0].depth + 1);  // PATBOX, no help page under it
  EXPECT_EQ(row(peeks[3].screen, 11).substr(24, 30), "Make SALES.ASC from SALES.DBF?");
}

TEST_F(AppTest, EmptyDirectorySaysSoWaitsForAKeyAndEnds) {
  bool shown = false;
  {
    testing::ScreenRecorder seen;
    sys.keys.text("x");
    EXPECT_EQ(run(), kExitOk);
    for (const testing::ScreenShot& s : seen.shots)
      shown = shown || s.rows().find("This directory holds no .DBF tables.") != std::string::npos;
  }
  EXPECT_TRUE(sys.keys.empty());
  EXPECT_TRUE(shown);
  for (int r = 0; r <= kMaxRow; ++r) EXPECT_EQ(screen().row_text(r), std::string(80, ' ')) << r;
}

// A table held by someone else: the open error names the first open; N ends.
TEST_F(AppTest, FirstOpenFailureReportsTheFirstOpenStep) {
  write_table("SALES.DBF", {"Smith"});
  const int fd = ::open("SALES.DBF", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  sys.keys.key(13).text("n");
  EXPECT_EQ(run(), kExitError);
  ::close(fd);
  const std::string report = "Proc QUARNEL1 line 35, open error ";
  EXPECT_EQ(screen().row_text(0).substr(0, report.size()), report);
  EXPECT_NE(screen().row_text(0).find("SALES.DBF (32)"), std::string::npos) << screen().row_text(0);
}

TEST_F(AppTest, OutputThatCannotBeCreatedReportsTheCopyStep) {
  write_table("SALES.DBF", {"Smith"});
  fs::create_directory("SALES.ASC");
  sys.keys.key(13).key(13);
  EXPECT_EQ(run(), kExitError);
  const std::string report = "Proc QUARNEL1 line 51, database required";
  EXPECT_EQ(screen().row_text(0).substr(0, report.size()), report);
}

// Keys from a script, and an Alt-C that is typed just as the main cycle comes round.
struct AltCAtMainCycleEnd : KeySource {
  explicit AltCAtMainCycleEnd(KeySource& keys) : inner(keys) {}
  std::optional<int> next_key(std::optional<std::chrono::milliseconds> timeout) override {
    if (key_waiting() && pending) {
      pending = false;
      return raw::kAltC;
    }
    return inner.next_key(timeout);
  }
  bool key_waiting() override {
    if (!typed && runtime().routine_name() == "QUARNEL1" && runtime().line() == step_line(Quarnel1Step::MainCycleEnd))
      typed = pending = true;
    return pending || inner.key_waiting();
  }
  std::int64_t now_ms() override { return inner.now_ms(); }
  KeySource& inner;
  bool typed = false, pending = false;
};

// Alt-C at the main routine's loop edge shows its line; Y goes on.
TEST_F(AppTest, PauseAtTheLoopEdgeShowsTheMainRoutineLine) {
  write_table("SALES.DBF", {"Smith"});
  std::vector<std::string> prompts;
  runtime().set_reports({[](const std::string&) {},
                         [&](const std::string& line) {
                           prompts.push_back(line);
                           return true;
                         }});
  AltCAtMainCycleEnd keys(sys.keys);
  set_key_source(&keys);
  // The pause report empties the typeahead, so the Escape comes after it.
  sys.keys.key(13).text("n").pause(kLater).key(27);
  EXPECT_EQ(run(), kExitOk);
  set_key_source(&sys.keys);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "proc QUARNEL1 line 63, paused...");
}

}  // namespace
}  // namespace quarnel
