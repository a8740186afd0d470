// The host tools' option table: the accepted forms, positional arguments,
// and the one-line errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/common/Options.h"

namespace {

// Every field a table row can store into, plus the parse result and error; the zero and false
// defaults make an untouched field visible.
struct Parsed {
  int Count = 0;
  int Width = 0, Height = 0;
  std::string Output;
  bool Verbose = false;
  std::vector<std::string> Positional;
  bool Ok = false;
  std::string Error;
};

// The table's stores bind to p's fields, so after ParseOptions returns, p holds every value parsed
// for these arguments.
Parsed Parse(std::vector<std::string> arguments) {
  Parsed p;
  const std::vector<zolhost::Option> table = {
      {"--count", "N", "a count", zolhost::IntIn(p.Count, 1, 9)},
      {"--size", "WxH", "a size", zolhost::SizeUpTo(p.Width, p.Height, 800, 576)},
      {"-o", "FILE", "output", zolhost::NonEmptyText(p.Output)},
      {"--verbose", nullptr, "more", zolhost::SetFlag(p.Verbose)},
  };
  // "tool" fills argv[0], which is why ParseOptions is asked to start at index 1.
  arguments.insert(arguments.begin(), "tool");
  std::vector<char*> argv;
  // argv points into the strings of arguments, which stay alive until Parse returns.
  for (auto& a : arguments) argv.push_back(a.data());
  p.Ok = zolhost::ParseOptions(int(argv.size()), argv.data(), 1, table, &p.Positional, p.Error);
  return p;
}

TEST(HostOptionsTest, AcceptedForms) {
  // This covers a value in the next argument, the "=" form, a lone "-" as a value, a flag, and
  // "--count" after "--", which is taken as positional, not as an option.
  const Parsed p = Parse({"grab", "--count", "3", "--size=320x240", "-o", "-", "--verbose", "--",
                          "--count"});
  ASSERT_TRUE(p.Ok) << p.Error;
  EXPECT_EQ(p.Count, 3);
  EXPECT_EQ(p.Width, 320);
  EXPECT_EQ(p.Height, 240);
  EXPECT_EQ(p.Output, "-");  // a lone "-" is a value like any other
  EXPECT_TRUE(p.Verbose);
  // Positionals keep their order: "grab" from before the options, "--count" from after "--".
  EXPECT_EQ(p.Positional, (std::vector<std::string>{"grab", "--count"}));
}

TEST(HostOptionsTest, ErrorsNameTheOptionAndTheReason) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Error;
  };
  // Each message starts with the option and its value as typed, so "-o=" shows an empty value as
  // "-o " before the colon; "3x" fails on its trailing text, not its range.
  const Case cases[] = {
      {{"--colour", "red"}, "unknown option --colour"},
      {{"--count"}, "--count needs a value (N)"},
      {{"--count", "10"}, "--count 10: expected a number from 1 to 9"},
      {{"--count", "3x"}, "--count 3x: expected a number from 1 to 9"},
      {{"--size", "801x10"}, "--size 801x10: expected WIDTHxHEIGHT, width 1 to 800, height 1 to 576"},
      {{"--size", "640"}, "--size 640: expected WIDTHxHEIGHT, width 1 to 800, height 1 to 576"},
      {{"--verbose=1"}, "--verbose takes no value"},
      {{"-o="}, "-o : expected a file name"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.Arguments);
    EXPECT_FALSE(p.Ok) << c.Error;
    EXPECT_EQ(p.Error, c.Error);
  }
}

// A table in the "/v" grammar: switches in any case, as "/x" or "-x", values
// from the next argument only; "--" is no marker there. Elsewhere an
// argument starting with "/" stays a positional path.
TEST(HostOptionsTest, SlashSwitches) {
  struct Case {
    std::vector<std::string> Arguments;
    bool Ok;
    std::string Name, Data;
    bool Force;
    std::string Error;
  };
  // "/V" and "-D" match the "/v" and "/d" rows in any case and with either lead sign; "-ve"
  // matches the "/ve" row, which clears name.
  const Case cases[] = {
      {{"/v", "A", "/d", "-x", "/f"}, true, "A", "-x", true, ""},
      {{"/V", "/d", "-D", "/path", "-F"}, true, "/d", "/path", true, ""},
      {{"-ve", "/D", "a=b"}, true, "", "a=b", false, ""},
      {{"/v"}, false, "", "", false, "/v needs a value (NAME)"},
      {{"/v=A"}, false, "", "", false, "unknown option /v=A"},
      {{"/x"}, false, "", "", false, "unknown option /x"},
      {{"--", "/f"}, false, "", "", false, "unknown option --"},
      {{"/f", "extra"}, false, "", "", true, "unexpected argument extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.front());
    // name starts as "unset" so that "/ve" clearing it shows up as "" in the third case.
    std::string name = "unset", data, error;
    bool force = false;
    const std::vector<zolhost::Option> table = {
        {"/v", "NAME", "a name", zolhost::NonEmptyText(name)},
        {"/ve", nullptr, "no name", [&name](std::string_view, std::string&) { return name.clear(), true; }},
        {"/d", "DATA", "data", zolhost::NonEmptyText(data)},
        {"/f", nullptr, "force", zolhost::SetFlag(force)},
    };
    std::vector<std::string> arguments = c.Arguments;
    arguments.insert(arguments.begin(), "tool");
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    // With no positional list, any argument that is not an option is an error.
    EXPECT_EQ(zolhost::ParseOptions(int(argv.size()), argv.data(), 1, table, nullptr, error), c.Ok);
    EXPECT_EQ(error, c.Error);
    // Checked on failure too: in the last case "/f" has already stored true before "extra" is
    // rejected.
    EXPECT_EQ(force, c.Force);
    if (c.Ok) {
      EXPECT_EQ(name, c.Name);
      EXPECT_EQ(data, c.Data);
    }
  }
  // Without "/x" rows a leading "/" is a path.
  const Parsed p = Parse({"/tmp/out.bmp", "--count", "2"});
  ASSERT_TRUE(p.Ok) << p.Error;
  EXPECT_EQ(p.Positional, (std::vector<std::string>{"/tmp/out.bmp"}));
}

TEST(HostOptionsTest, NumbersAndUsage) {
  double value = 0;
  EXPECT_TRUE(zolhost::ParseNumber("29.97", 0.1, 100, value));
  EXPECT_DOUBLE_EQ(value, 29.97);
  // With the range 0.1 to 100, "-1" and "200" are out of range, "1e3" has an exponent, and "", "."
  // and "1.2.3" are not plain decimals.
  for (const char* bad : {"", ".", "1.2.3", "-1", "1e3", "200"})
    EXPECT_FALSE(zolhost::ParseNumber(bad, 0.1, 100, value)) << bad;
  int count = 0;
  // "  --count N" is 11 characters, padded to column 19; an entry past that column puts its text
  // on the next line, indented 19 spaces.
  const std::string usage = zolhost::OptionUsage({{"--count", "N", "a count", zolhost::IntIn(count, 1, 2)},
                                                  {"--a-very-long-option", "VALUE", "wraps", nullptr}});
  EXPECT_EQ(usage,
            "  --count N        a count\n"
            "  --a-very-long-option VALUE\n"
            "                   wraps\n");
}

}  // namespace
