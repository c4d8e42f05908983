// tple's command line: help, wrong usage, and the locale's decimal separator.

#include "cli_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

const std::vector<std::string> Commands{"info",   "dump",  "strings",   "set",
                                        "sethex", "apply", "roundtrip", "verify",
                                        "diff",   "merge", "export",    "import"};

TEST(Help, NamesEveryCommandAndTheDataFolderOption) {
    const RunResult run = RunTple({"--help"});
    EXPECT_EQ(run.status, 0);
    // The newline and two blanks before the name and the blank after it tie the match to the start
    // of a listing line: the search for "set" is not satisfied by the line of "sethex".
    for (const std::string& command : Commands)
        EXPECT_THAT(run.out, HasSubstr("\n  " + command + " ")) << command;
    EXPECT_THAT(run.out, HasSubstr("--data-dir DIR"));
    EXPECT_EQ(run.err, "");
}

TEST(Help, VersionNamesTheTool) {
    const RunResult run = RunTple({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, ::testing::StartsWith("tple "));
}

TEST(Help, EachCommandDescribesItsArgumentsAndOptions) {
    // Each word is looked for anywhere in that command's help, so order and layout are not
    // checked, but a pair such as "-o,--output OUT" must appear exactly as written here.
    const std::map<std::string, std::vector<std::string>> expected{
        {"info", {"FILE"}},
        {"dump", {"FILE", "--json", "--class N|NAME"}},
        {"strings", {"FILE", "--usage", "--unused"}},
        {"set", {"FILE", "CLASS", "ROW", "TEXT", "-o,--output OUT"}},
        {"sethex", {"FILE", "CLASS", "ROW", "HEX", "-o,--output OUT"}},
        {"apply",
         {"FILE", "EDITS", "-o,--output OUT", "CLASS<TAB>PROPERTY<TAB>TEXT", "@hex", "@text",
          "@string", "@string-count", "@guid1", "NAME#N"}},
        {"diff", {"OLD", "NEW", "--json", "--edits"}},
        {"merge",
         {"BASE", "OURS", "THEIRS", "-o,--output OUT", "--ours", "--theirs", "merge.tple.driver"}},
        {"export", {"FILE", "-o,--output OUT.json"}},
        {"import", {"JSON", "-o,--output OUT.tple"}},
        {"roundtrip", {"FILE", "OUT"}},
        {"verify", {"FILE"}},
    };
    for (const auto& [command, words] : expected) {
        const RunResult run = RunTple({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_THAT(run.out, HasSubstr("Usage: tple " + command)) << command;
        for (const std::string& word : words)
            EXPECT_THAT(run.out, HasSubstr(word)) << command;
    }
}

struct WrongUsage {
    const char* name;
    // An element that is exactly "FILE" is replaced by the path of a real template before the run;
    // anything else is passed as it stands.
    std::vector<std::string> arguments;
    const char* message;
    const char* help; // the help the user is sent to
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
    // instead of the struct's bytes.
    friend void PrintTo(const WrongUsage& c, std::ostream* os) { *os << c.name; }
};

class UsageError : public ::testing::TestWithParam<WrongUsage> {};

// Each case runs against a fresh template whose bytes are compared at the end, so a command such
// as set that fails on its arguments must also have left the file untouched.
TEST_P(UsageError, SaysWhatIsWrongInOneLineAndExitsTwo) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes original = ReadFile(path);
    std::vector<std::string> arguments;
    for (const std::string& argument : GetParam().arguments)
        arguments.push_back(argument == "FILE" ? path : argument);

    const RunResult run = RunTple(arguments);

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string hint = "Run '" + std::string(GetParam().help) + " --help' for help.\n";
    // Asserted, not just expected: the length computed below would wrap around if the error text
    // were shorter than the hint.
    ASSERT_THAT(run.err, ::testing::EndsWith("\n" + hint));
    // Cuts off the hint and the newline before it. An error line X followed by the hint leaves
    // just X, which must hold no newline of its own.
    const std::string what = run.err.substr(0, run.err.size() - hint.size() - 1);
    EXPECT_THAT(what, HasSubstr(GetParam().message));
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    EXPECT_EQ(ReadFile(path), original);
}

// Without a known command the hint names plain tple; once a command is recognised it names that
// one, even in MissingDataFolder, where the faulty option stands before info. The lambda makes
// each name part of a test name, so names must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageError,
    ::testing::Values(
        WrongUsage{"NoCommand", {}, "A subcommand is required", "tple"},
        WrongUsage{
            "UnknownCommand", {"frobnicate", "FILE"}, "Unknown command \"frobnicate\"", "tple"},
        WrongUsage{"UnknownOption", {"dump", "--colour", "FILE"}, "--colour", "tple dump"},
        WrongUsage{"MissingArguments", {"set", "FILE", "Hero"}, "ROW is required", "tple set"},
        WrongUsage{"ExtraArgument", {"info", "FILE", "FILE"}, "not expected", "tple info"},
        WrongUsage{"MissingOutput",
                   {"merge", "FILE", "FILE", "FILE"},
                   "--output is required",
                   "tple merge"},
        WrongUsage{"MissingDataFolder",
                   {"--data-dir", "/nonexistent/brenvik/data", "info", "FILE"},
                   "--data-dir",
                   "tple info"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommaLocale, FloatsAreShownAndEnteredWithTheLocalesSeparator) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const TemplateDocument back = ReadBack(path);
    const std::string speedKey = ExpectedKey(back, back.ClassProperties.Item(0, 1));

    // dump has to run first: it must see the stored 1.5 before the accepted set replaces it in the
    // same file.
    const RunResult dump = RunTple({"dump", "--class", "Hero", path}, Options());
    const RunResult fullStop = RunTple({"set", path, "Hero", "1", "2.5"}, Options());
    const RunResult comma = RunTple({"set", path, "Hero", "1", "2,5"}, Options());

    EXPECT_THAT(dump.out, HasSubstr(speedKey + "\t1,5\n"));
    // Status 1, not the 2 of wrong usage: the command line is well formed and only the value is
    // refused.
    EXPECT_EQ(fullStop.status, 1);
    EXPECT_THAT(fullStop.err, HasSubstr("'2.5' is not a valid floating point value"));
    EXPECT_EQ(comma.status, 0) << comma.err;
    EXPECT_EQ(comma.out, speedKey + "\t2,5\n");
    EXPECT_EQ(ReadBack(path).ClassProperties.Item(0, 1).Data(), F32(2.5f));
}

TEST_F(CommaLocale, JsonNumbersStayPlainUnderAnyLocale) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const RunResult local = RunTple({"dump", "--json", path}, Options());
    const RunResult plain = RunTple({"dump", "--json", path});
    ASSERT_EQ(local.status, 0);
    // Only the display texts of floats follow the locale; every number stays plain.
    auto expected = nlohmann::json::parse(plain.out);
    // Also proves that the path is right: operator[] on a json that is not const creates a missing
    // key, so without this check the assignment below could add an entry instead of changing one.
    ASSERT_EQ(expected["classes"][0]["properties"][1]["text"], "1.5");
    expected["classes"][0]["properties"][1]["text"] = "1,5";
    EXPECT_EQ(nlohmann::json::parse(local.out), expected);
}

} // namespace
} // namespace brenvik::testing
