// The command line's options and the instance names that can become a folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

// Checks the argument parser and the instance name rule against tables of inputs with their
// expected outcomes. Parse lays out the words as the pointer array a program start would supply;
// the pointers refer to the caller's strings, so they hold only during the call.
CommandLine Parse(const std::vector<std::wstring>& words) {
  std::vector<const wchar_t*> pointers;
  for (const auto& w : words) pointers.push_back(w.c_str());
  CommandLine result;
  ParseArguments(int(pointers.size()), pointers.data(), &result);
  return result;
}

TEST(CommandLine, OptionsAsTheyAreWritten) {
  struct Case {
    std::vector<std::wstring> words;
    std::wstring instance;
    bool settings, refused;
  };
  // Later options override earlier ones, the refusal included: after bad/name, the usable name
  // Good is stored and the refused flag ends up false.
  const Case cases[] = {
      {{L"q.exe"}, L"", false, false},
      {{L"q.exe", L"-settings"}, L"", true, false},
      {{L"q.exe", L"-Settings"}, L"", false, false},  // case counts
      {{L"q.exe", L"-instance", L"Den"}, L"Den", false, false},
      // The name is examined as an option too.
      {{L"q.exe", L"-instance", L"-settings"}, L"-settings", true, false},
      {{L"q.exe", L"-instance"}, L"", false, false},
      {{L"q.exe", L"-nolaunch", L"-log", L"other"}, L"", false, false},
      {{L"q.exe", L"-instance", L"A", L"-instance", L"B"}, L"B", false, false},
      {{L"q.exe", L"-instance", L"..\\x"}, L"", false, true},
      {{L"q.exe", L"-instance", L"bad/name", L"-instance", L"Good"}, L"Good", false, false},
  };
  for (const Case& c : cases) {
    const CommandLine r = Parse(c.words);
    EXPECT_EQ(std::wstring(r.instanceName), c.instance) << c.words.size();
    EXPECT_EQ(r.showSettings, c.settings);
    EXPECT_EQ(r.instanceNameRefused, c.refused);
  }
}

TEST(CommandLine, InstanceNamesThatCannotBeAFolderAreRefused) {
  for (const wchar_t* bad : {L"a\\b", L"a/b", L"c:", L"x*", L"x?", L"\"q\"", L"<", L">", L"a|b", L"..", L"a..b", L".",
                             L"tab\there", L"\x7F"})
    EXPECT_FALSE(IsUsableInstanceName(bad)) << bad;
  // Names the system would shorten to another's folder, and device names with any extension.
  for (const wchar_t* bad : {L"Den.", L"Den ", L"Den. .", L"CON", L"con", L"Nul", L"PRN", L"AUX", L"COM1", L"com9",
                             L"LPT1", L"lpt3", L"COM0", L"NUL.txt", L"CON .log", L"CONIN$", L"conout$", L"COM\u00B9"})
    EXPECT_FALSE(IsUsableInstanceName(bad)) << bad;
  // Near misses: a device name counts only as the whole part before a dot, trailing blanks aside,
  // so "CON .log" is refused but "Con Den" passes. COM takes a single digit, which frees COM10.
  // Leading dots and blanks are kept, unlike trailing ones.
  for (const wchar_t* good : {L"CONSOLE", L"COMA", L"COM10", L"LPT", L"NULL", L"AUX1", L".Den", L" Den", L"Con Den"})
    EXPECT_TRUE(IsUsableInstanceName(good)) << good;
  // 0x1F is the last control character before the space, the upper edge of that refused range.
  const std::wstring control(1, wchar_t(0x1F));
  EXPECT_FALSE(IsUsableInstanceName(control.c_str()));
  for (const wchar_t* good : {L"Den", L"", L"a.b", L"Kitchen TV", L"-settings", L"\u00C9t\u00E9"})
    EXPECT_TRUE(IsUsableInstanceName(good)) << good;
  // 127 characters fit the field; 128 are refused, not cut.
  EXPECT_TRUE(IsUsableInstanceName(std::wstring(127, L'x').c_str()));
  // The terminator needs the 128th place.
  EXPECT_FALSE(IsUsableInstanceName(std::wstring(128, L'x').c_str()));
  // A name that is too long leaves the field empty; a cut one could match another instance's
  // folder.
  const CommandLine r = Parse({L"q.exe", L"-instance", std::wstring(200, L'y')});
  EXPECT_TRUE(r.instanceNameRefused);
  EXPECT_EQ(r.instanceName[0], L'\0');
}

}  // namespace
