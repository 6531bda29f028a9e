// The window mode's picture of the boot screen against the real thing: a configuration is
// written through the library, turned into screens as the editors turn the values they
// hold, and compared cell by cell (character and attribute) with the text screen of QEMU
// booting the image.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "boot/qemu_harness.h"
#include "model/boot_screen.h"
#include "model/track0.h"
#include "model/track0_layout.h"
#include "support/test_support.h"

namespace talverin {
namespace {

using testing::QemuDisk;
using testing::QemuMachine;
using testing::QemuOptions;
using testing::TempDir;
using Cells = std::vector<std::uint8_t>;

constexpr int kCylinders = 20;
constexpr int kHeads = 16;
constexpr int kSectors = 63;
constexpr std::uint8_t AutobootOff = 255;

TBootimage Named(const std::string& name, bool invisible = false, const std::string& password = "") {
  TBootimage image;
  image.Name = name;
  image.Invisible = invisible;
  image.Password = password;
  return image;
}

// The first rows of the two screens that differ: their characters, then the first cells
// that differ, as character/attribute.
std::string Differences(const TextScreen& expected, const Cells& shown) {
  std::ostringstream out;
  int rowsShown = 0;
  const auto printable = [](std::uint8_t c) { return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.'; };
  for (int row = 0; row < TextScreen::Rows && rowsShown < 4; ++row) {
    std::string wanted, got, attributes;
    int cellsShown = 0;
    for (int column = 0; column < TextScreen::Columns; ++column) {
      const TextCell cell = expected.At(column, row);
      const std::size_t at = (row * TextScreen::Columns + column) * 2;
      wanted += printable(cell.Character);
      got += printable(shown[at]);
      if ((cell.Character != shown[at] || cell.Attribute != shown[at + 1]) && cellsShown++ < 6) {
        char text[48];
        std::snprintf(text, sizeof text, " col %d: %02X/%02X instead of %02X/%02X", column, shown[at], shown[at + 1],
                      cell.Character, cell.Attribute);
        attributes += text;
      }
    }
    if (attributes.empty()) continue;
    ++rowsShown;
    out << "row " << row << "\n  preview " << wanted << "\n  screen  " << got << "\n " << attributes << "\n";
  }
  return out.str();
}

bool Equal(const TextScreen& expected, const Cells& shown) {
  for (int row = 0; row < TextScreen::Rows; ++row) {
    for (int column = 0; column < TextScreen::Columns; ++column) {
      const std::size_t at = (row * TextScreen::Columns + column) * 2;
      if (expected.At(column, row) != TextCell{shown[at], shown[at + 1]}) return false;
    }
  }
  return true;
}

// The seconds the countdown shows on the status line, if it shows any.
std::optional<int> ShownSeconds(const Cells& shown) {
  std::string digits;
  for (int column = screen::CountdownColumn + static_cast<int>(screen::AutobootText.size());
       column < TextScreen::Columns; ++column) {
    const char c = static_cast<char>(shown[(screen::StatusRow * TextScreen::Columns + column) * 2]);
    if (c < '0' || c > '9') break;
    digits += c;
  }
  if (digits.empty()) return std::nullopt;
  return std::stoi(digits);
}

// One step of a boot: keys pressed (after `waitFor` is on the screen, when given), then the
// screen the preview computes for what is shown.
struct Step {
  std::vector<std::string> keys;
  std::function<TextScreen(const BootScreenConfig& config, const Cells& shown)> screen;
  std::string waitFor = {};
};

struct Case {
  const char* what;
  std::vector<TBootimage> images;
  std::uint8_t defaultImage;
  std::function<void(TBootOptions&)> options;
  std::vector<Step> steps;
  std::optional<std::uint8_t> lastBooted = {};
};

TextScreen InitialMenu(const BootScreenConfig& config, const Cells&) {
  return MenuScreen(config, InitialMenuState(config));
}

// The opening text's lines: 21, the longest of 75 characters, with characters above 127.
std::string LongText() {
  std::string text;
  for (int line = 0; line < 21; ++line) {
    std::string content = "Line " + std::to_string(line + 1) + " \xDB\xB1\x81\xE1";
    if (line == 7) content.resize(75, 'w');
    text += content + (line < 20 ? "\r\n" : "");
  }
  return text;
}

TEST(BootScreenTest, PreviewEqualsTheScreenQemuShows) {
  const std::vector<Case> cases = {
      {"default colours, the default selected, no countdown",
       {Named("Alpha"), Named("Bravo"), Named("Charlie"), Named("Delta")},
       2,
       [](TBootOptions& o) { o.Autoboot = AutobootOff; },
       {{{}, InitialMenu}}},
      {"every colour changed, other hot keys, the countdown running",
       {Named("Alpha"), Named("Bravo 25 characters long!"), Named(" leading blank")},
       1,
       [](TBootOptions& o) {
         o.Autoboot = 30;
         o.FirstHotKey = 0x4400;   // F10
         o.SecondHotKey = 0x2300;  // Alt-H
         for (int i = 0; i < ColorCount; ++i) o.Colors[i] = static_cast<std::uint8_t>(0x12 + 0x11 * i);
         o.Colors[screen::ColorMenu] = 0x9E;  // the blink bit goes to the screen as stored
       },
       {{{}, [](const BootScreenConfig& config, const Cells& shown) {
          MenuState state = InitialMenuState(config);
          state.SecondsLeft = ShownSeconds(shown);
          return MenuScreen(config, state);
        }}}},
      {"an opening text of 21 lines, one of 75 characters, then the menu",
       {Named("Alpha"), Named("Bravo")},
       0,
       [](TBootOptions& o) {
         o.Autoboot = AutobootOff;
         o.OpeningText = LongText();
         o.Colors[screen::ColorText] = 0x2F;
         o.Colors[screen::ColorTextBorder] = 0x3C;
       },
       {{{}, [](const BootScreenConfig& config, const Cells&) { return OpeningTextScreen(config); }},
        {{"spc"}, InitialMenu}}},
      {"invisible bootimages, the previous choice selected, then shown by a hot key",
       {Named("Alpha"), Named("Secret", true), Named("Charlie"), Named("Hidden too", true), Named("Echo")},
       0,
       [](TBootOptions& o) {
         o.Autoboot = AutobootOff;
         o.OldSelect = true;
       },
       {{{}, InitialMenu},
        {{"alt-m"},
         [](const BootScreenConfig& config, const Cells&) {
           // Charlie stays selected; among all five it is the third.
           return MenuScreen(config, MenuState{.ShowAll = true, .Selected = 2, .SecondsLeft = {}});
         }}},
       2},
      {"the password box with three characters typed",
       {Named("Open"), Named("Guarded", false, "SECRET")},
       1,
       [](TBootOptions& o) {
         o.Autoboot = AutobootOff;
         o.FirstHotKey = 0;  // stored as the one key the boot manager falls back to
         o.SecondHotKey = 0x2300;
       },
       {{{"ret", "a", "b", "c"},
         [](const BootScreenConfig& config, const Cells&) {
           return PasswordScreen(config, InitialMenuState(config), 3);
         },
         "Guarded"}}},
      {"a hidden menu opened by a key: no countdown",
       {Named("Alpha"), Named("Bravo")},
       0,
       [](TBootOptions& o) {
         o.Autoboot = 5;
         o.Hidden = true;
       },
       {{{"spc"}, InitialMenu, "Booting from Hard Disk"}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto image = dir / "disk.img";
    testing::MakeImage(image, static_cast<std::uint64_t>(kCylinders) * kHeads * kSectors * 512);
    testing::UseDisks({image.string() + "@" + std::to_string(kCylinders) + "/" + std::to_string(kHeads) + "/" +
                       std::to_string(kSectors)});
    ASSERT_FALSE(InstallTrack0(FirstHarddisk));
    Bootimages images{};
    std::copy(c.images.begin(), c.images.end(), images.begin());
    WriteBootimages(images, c.defaultImage);
    TBootOptions options = ReadOptions(FirstHarddisk);
    c.options(options);
    WriteOptions(FirstHarddisk, options);
    if (c.lastBooted) {
      auto sector = testing::ReadImageSector(image, layout::BootimageSector);
      sector[layout::LastBooted] = *c.lastBooted;
      testing::WriteImageSector(image, layout::BootimageSector, sector);
    }

    // The configuration as the program held it before writing it, as an editor holds it.
    BootScreenConfig config{options, images, c.defaultImage, LastBootedImage(FirstHarddisk)};

    QemuMachine machine(dir.path(), QemuOptions{{QemuDisk{image, {{kCylinders, kHeads, kSectors}}}}, {}, false});
    for (std::size_t step = 0; step < c.steps.size(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const Step& s = c.steps[step];
      if (!s.waitFor.empty()) {
        ASSERT_TRUE(machine.WaitForScreen(s.waitFor)) << machine.ScreenText().value_or("");
      }
      machine.SendKeys(s.keys);
      // The boot code draws cell by cell: wait until the whole screen is the expected one.
      Cells shown;
      const bool same = machine.WaitForScreen([&](const std::string&) {
        auto cells = machine.ScreenCells();
        if (!cells) return false;
        shown = *cells;
        return Equal(s.screen(config, shown), shown);
      });
      ASSERT_FALSE(shown.empty()) << "no screen could be read";
      EXPECT_TRUE(same) << Differences(s.screen(config, shown), shown);
      if (!same) break;
    }
  }
}

}  // namespace
}  // namespace talverin
