#include "cli/CommandLine.h"

#include "cli/Translation.h"
#include "core/NameDisplay.h"
#include "core/NameRule.h"

#include <cerrno>
#include <cstdlib>
#include <getopt.h>
#include <string>
#include <vector>

#ifndef MARV_VERSION
#define MARV_VERSION "1.0"
#endif

namespace marv {

namespace {

// What an option does to the parsed command line; Stop ends the parsing
// there (help and version need nothing else).
enum class AfterOption { Continue, Stop };

struct OptionRow {
    const char* longName;
    int id; // the short letter, or a value above any char for a long-only option
    const char* argumentName; // nullptr for an option without a value (shown after "=" in the help)
    const char* help; // its line in --help; "\n" goes on at the help's indentation
    AfterOption (*apply)(ParsedCommandLine& parsed, const char* value);
};

// Notes an option that shapes a batch, which an undo (whose names come from
// the journal) would otherwise silently ignore.
AfterOption batchOnly(ParsedCommandLine& parsed, const char* name)
{
    if (parsed.batchOnlyOption.empty())
        parsed.batchOnlyOption = name;
    return AfterOption::Continue;
}

enum LongOnly { UndoOption = 0x100, NoJournalOption, CaseOption, NumberOption };

// Where an option's value is refused: the usage error, GNU's words.
AfterOption refuse(ParsedCommandLine& parsed, const std::string& message)
{
    if (parsed.error.empty())
        parsed.error = message;
    return AfterOption::Continue;
}

AfterOption takeCase(ParsedCommandLine& parsed, const char* value)
{
    const std::string mode = value;
    if (mode == "lower")
        parsed.options.nameCase = NameCase::Lower;
    else if (mode == "upper")
        parsed.options.nameCase = NameCase::Upper;
    else if (mode == "title")
        parsed.options.nameCase = NameCase::Title;
    else
        return refuse(parsed, fill(tr("invalid argument '%1' for '--case' (lower, upper or title)"), {escapeForDisplay(mode)}));
    return batchOnly(parsed, "--case");
}

// One whole number of `text`, from `at` to the next ',' or the end.
bool takeNumber(const std::string& text, std::size_t& at, long long lowest, long long highest, long long& number)
{
    const std::size_t end = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, end - at);
    if (part.empty() || part.find_first_not_of("+-0123456789") != std::string::npos)
        return false;
    errno = 0;
    char* stop = nullptr;
    const long long value = std::strtoll(part.c_str(), &stop, 10);
    if (errno != 0 || *stop != '\0' || value < lowest || value > highest)
        return false;
    number = value;
    at = end == text.size() ? end : end + 1;
    return true;
}

// START[,STEP[,WIDTH]]: START and STEP within +-10^15, WIDTH 1 to 255 (no
// volume takes a longer name).
constexpr long long kLargestCounter = 1'000'000'000'000'000;
constexpr long long kWidestCounter = 255;

AfterOption takeNumbering(ParsedCommandLine& parsed, const char* value)
{
    const std::string text = value;
    Numbering numbering;
    numbering.counting = Counting::On;
    long long width = numbering.width;
    std::size_t at = 0;
    bool fine = takeNumber(text, at, -kLargestCounter, kLargestCounter, numbering.start);
    if (fine && at < text.size())
        fine = takeNumber(text, at, -kLargestCounter, kLargestCounter, numbering.step);
    if (fine && at < text.size())
        fine = takeNumber(text, at, 1, kWidestCounter, width);
    if (!fine || at < text.size() || text.back() == ',')
        return refuse(parsed, fill(tr("invalid argument '%1' for '--number' (START[,STEP[,WIDTH]], WIDTH at most 255)"),
                                   {escapeForDisplay(text)}));
    numbering.width = int(width);
    parsed.options.numbering = numbering;
    return batchOnly(parsed, "--number");
}

// One row per option: its names, its value, its line of help and what it
// does. getopt's tables and the option lines of --help are made from it.
const OptionRow kOptions[] = {
    {"directory", 'C', "DIR", trLater("work in DIR (default: the current directory)"),
     [](ParsedCommandLine& p, const char* value) { p.options.directory = value; return AfterOption::Continue; }},
    {"mask", 'm', "LIST", trLater("mask list, as the window's filter field (default \"*.*\")"),
     [](ParsedCommandLine& p, const char* value) {
         p.options.maskList = value;
         return batchOnly(p, "--mask");
     }},
    {"lowercase", 'l', nullptr, trLater("convert the new names to lower case"),
     [](ParsedCommandLine& p, const char*) {
         p.options.lowerCase = LowerCase::On;
         return batchOnly(p, "--lowercase");
     }},
    {"regex", 'E', nullptr, trLater("read SEARCH as a regular expression (RE2's syntax);\n  each match is replaced once, \\1..\\9 in REPLACE\n  are its groups"),
     [](ParsedCommandLine& p, const char*) {
         p.options.searchKind = SearchKind::Expression;
         return batchOnly(p, "--regex");
     }},
    {"ignore-case", 'i', nullptr, trLater("ignore letter case in SEARCH"),
     [](ParsedCommandLine& p, const char*) {
         p.options.searchCase = SearchCase::Ignored;
         return batchOnly(p, "--ignore-case");
     }},
    {"case", CaseOption, "MODE", trLater("give the new names the letter case MODE: lower,\n  upper or title (capitalised words)"), takeCase},
    {"number", NumberOption, "FORM",
     trLater("number the names in list order (FORM: START[,STEP\n  [,WIDTH]], default 1,1,1): each run of '#' in\n  REPLACE becomes START + position * STEP, with at\n  least WIDTH digits"),
     takeNumbering},
    {"dry-run", 'n', nullptr, trLater("show what would happen; change nothing"),
     [](ParsedCommandLine& p, const char*) { p.options.mode = RunMode::DryRun; return AfterOption::Continue; }},
    {"verbose", 'v', nullptr, trLater("print each rename as it is done"),
     [](ParsedCommandLine& p, const char*) {
         p.options.verbosity = Verbosity::EachRename;
         return AfterOption::Continue;
     }},
    {"null", '0', nullptr, trLater("with -n or -v: print OLD NUL NEW NUL per name instead\n  of \"OLD -> NEW\" lines"),
     [](ParsedCommandLine& p, const char*) {
         p.options.format = PairFormat::NulSeparated;
         return AfterOption::Continue;
     }},
    {"undo", UndoOption, nullptr, trLater("put back the last batch done in DIR (see below)"),
     [](ParsedCommandLine& p, const char*) { p.options.task = Task::Undo; return AfterOption::Continue; }},
    {"no-journal", NoJournalOption, nullptr, trLater("write no journal for this batch (it cannot be undone)"),
     [](ParsedCommandLine& p, const char*) {
         p.options.journaling = Journaling::Skip;
         return batchOnly(p, "--no-journal");
     }},
    {"help", 'h', nullptr, trLater("display this help and exit"),
     [](ParsedCommandLine& p, const char*) { p.action = CommandLineAction::ShowHelp; return AfterOption::Stop; }},
    {"version", 'V', nullptr, trLater("output version information and exit"),
     [](ParsedCommandLine& p, const char*) { p.action = CommandLineAction::ShowVersion; return AfterOption::Stop; }},
};

bool hasShortName(const OptionRow& row)
{
    return row.id < 0x100;
}

// "  -C, --directory=DIR   work in DIR ...": the names, then the help from
// the column where every option's help begins.
std::string optionLines()
{
    constexpr std::size_t helpColumn = 24;
    std::string lines;
    for (const OptionRow& row : kOptions) {
        std::string names = hasShortName(row) ? std::string("  -") + char(row.id) + ", --" : std::string("      --");
        names += row.longName;
        if (row.argumentName != nullptr)
            names += std::string("=") + row.argumentName;
        names += std::string(names.size() + 2 > helpColumn ? 2 : helpColumn - names.size(), ' ');
        std::string help = tr(row.help);
        for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
            help.insert(at + 1, helpColumn, ' ');
        lines += names + help + "\n";
    }
    return lines;
}

// getopt's tables, built from kOptions: the long options, and the short
// letters with ':' after those that take a value (a leading ':' makes a
// missing value come back as ':' rather than '?').
struct GetoptTables {
    std::vector<option> longOptions;
    std::string shortOptions = ":";

    GetoptTables()
    {
        for (const OptionRow& row : kOptions) {
            const int argument = row.argumentName != nullptr ? required_argument : no_argument;
            longOptions.push_back({row.longName, argument, nullptr, row.id});
            if (hasShortName(row)) {
                shortOptions += char(row.id);
                if (argument == required_argument)
                    shortOptions += ':';
            }
        }
        longOptions.push_back({nullptr, 0, nullptr, 0});
    }
};

const OptionRow* optionWithId(int id)
{
    for (const OptionRow& row : kOptions)
        if (row.id == id)
            return &row;
    return nullptr;
}

// The message for an option getopt did not take, in GNU getopt's words.
std::string optionError(int option, int argc, char** argv)
{
    // getopt has stepped past a long option it did not take, but not
    // past a bad letter inside a group of short ones.
    const std::string lastWord = optind > 1 && optind - 1 < argc ? argv[optind - 1] : "";
    const std::string word = escapeForDisplay(lastWord);
    const bool looksLong = lastWord.rfind("--", 0) == 0;
    const bool hasValue = lastWord.find('=') != std::string::npos;
    const std::string name = word.substr(0, word.find('='));
    const std::string letter = escapeForDisplay(std::string(1, char(optopt)));
    if (looksLong && option == ':')
        return fill(tr("option '%1' requires an argument"), {name});
    if (looksLong && optopt == 0)
        return fill(tr("unrecognized option '%1'"), {word});
    if (looksLong && hasValue)
        return fill(tr("option '%1' doesn't allow an argument"), {name});
    if (option == ':')
        return fill(tr("option requires an argument -- '%1'"), {letter});
    return fill(tr("invalid option -- '%1'"), {letter});
}

// SEARCH and REPLACE from what is left after the options; "" when they are
// fine, else the usage error.
std::string takeOperands(CliOptions& options, int argc, char** argv)
{
    const int operands = argc - optind;
    // An undo takes its names from the journal; text given for a batch
    // beside it is a mistake to point out, not to ignore.
    if (options.task == Task::Undo)
        return operands == 0 ? std::string() : fill(tr("--undo takes no operand, not '%1'"), {escapeForDisplay(argv[optind])});
    if (operands == 0)
        return tr("missing operands SEARCH and REPLACE");
    if (operands == 1)
        return fill(tr("missing operand REPLACE after '%1'"), {escapeForDisplay(argv[optind])});
    if (operands > 2)
        return fill(tr("extra operand '%1'"), {escapeForDisplay(argv[optind + 2])});
    options.search = argv[optind];
    options.replacement = argv[optind + 1];
    if (options.search.empty())
        return tr("the search text must not be empty");
    return {};
}

} // namespace

ParsedCommandLine parseCommandLine(int argc, char** argv)
{
    static const GetoptTables tables;
    ParsedCommandLine parsed;
    opterr = 0; // the messages are ours, in one form
    optind = 1;
    for (int option; (option = getopt_long(argc, argv, tables.shortOptions.c_str(), tables.longOptions.data(),
                                           nullptr)) != -1;) {
        const OptionRow* row = optionWithId(option);
        if (row == nullptr) {
            parsed.action = CommandLineAction::UsageError;
            parsed.error = optionError(option, argc, argv);
            return parsed;
        }
        if (row->apply(parsed, optarg) == AfterOption::Stop)
            return parsed;
    }
    if (!parsed.error.empty()) {
        parsed.action = CommandLineAction::UsageError;
        return parsed;
    }
    if (parsed.options.task == Task::Undo && !parsed.batchOnlyOption.empty())
        parsed.error = fill(tr("--undo cannot be used with %1"), {parsed.batchOnlyOption});
    else
        parsed.error = takeOperands(parsed.options, argc, argv);
    if (parsed.error.empty() && parsed.options.task == Task::Batch) {
        const RuleOrProblem rule = NameRule::make(renameRequestOf(parsed.options));
        if (!rule.ok())
            parsed.error = fill(rule.problemWith == ProblemWith::Expression ? tr("invalid regular expression: %1")
                                                                             : tr("invalid replacement: %1"),
                                {escapeForDisplay(rule.problem)});
    }
    if (!parsed.error.empty())
        parsed.action = CommandLineAction::UsageError;
    return parsed;
}

RenameRequest renameRequestOf(const CliOptions& options)
{
    RenameRequest request{options.search, options.replacement, options.lowerCase};
    request.searchKind = options.searchKind;
    request.searchCase = options.searchCase;
    request.nameCase = options.nameCase;
    request.numbering = options.numbering;
    return request;
}

std::string helpText()
{
    // One text per paragraph, so that a translation can rewrap each.
    std::string text = tr("Usage: marvolettiskand-cli [OPTION]... SEARCH REPLACE\n"
                          "  or:  marvolettiskand-cli --undo [-C DIR] [-n] [-v] [-0]\n"
                          "Rename the files of one directory in a single batch: in each listed name,\n"
                          "put REPLACE in place of the leftmost SEARCH, again and again until SEARCH\n"
                          "no longer occurs. Names are compared byte for byte, letter case counting.\n");
    text += "\n";
    text += optionLines();
    text += "\n";
    text += tr("LIST is split at every ';'; each part is used as written, '*' matching any\n"
               "run of characters and '?' exactly one, letters without regard to case,\n"
               "accented ones included. Names are read as UTF-8; a byte that does not\n"
               "decode is one character, which only that same byte matches.\n"
               "Plain files and links to files are listed, hidden names (a leading '.')\n"
               "and directories are not; the names are renamed in alphabetical order.\n");
    text += "\n";
    text += tr("With -i, SEARCH matches in any letter case (accented letters included).\n"
               "With -E, SEARCH is a regular expression in RE2's syntax, and each match,\n"
               "leftmost first and never overlapping, is replaced once, as sed's s///g\n"
               "does (an empty match too, except right after the match before it);\n"
               "\\0 in REPLACE is the whole match, \\1 to \\9 its groups, \\\\ a backslash.\n"
               "In a name that is not UTF-8, each byte that does not decode is one\n"
               "character for the expression (\\x{10FF00} + the byte, e.g. \\x{10FFE9} for\n"
               "0xE9), and comes out as it went in. A bad expression is reported and\n"
               "nothing is renamed. --case changes the letter case of every new name\n"
               "(bytes that do not decode stay); -l then lowers A-Z. With --number, each\n"
               "run of '#' in REPLACE is the name's number (\"###\": at least 3 digits,\n"
               "\"IMG_007\"); without it '#' is a character like any other.\n");
    text += "\n";
    text += tr("No file is ever replaced: a new name that is taken ends the batch. The\n"
               "first rename that fails ends the batch; the renames before it stay done.\n"
               "With -n, the batch is played on a model of the directory, which tells the\n"
               "first rename that would fail and why, by the rules of its volume.\n"
               "A new name that begins with '.' hides the file: the plan marks it\n"
               "\"(becomes hidden)\" (not with -0), and a note on stderr follows the batch.\n"
               "Names on a terminal are shown with control bytes, backslashes and bytes\n"
               "that are not UTF-8 escaped (\\n, \\\\, \\x1b); with -0 they are raw.\n");
    text += "\n";
    text += tr("SIGINT (Ctrl-C), SIGTERM and SIGHUP stop the batch after the rename in\n"
               "hand, and so does output that cannot be written (a closed pipe, a full\n"
               "disk); the renames done are all reported, and a last message says where\n"
               "the batch stopped. Printed renames are written line by line to a terminal,\n"
               "in blocks to a pipe or a file, and always in full before the program ends.\n"
               "On a terminal, a batch that lasts over a second shows its progress on\n"
               "standard error.\n");
    text += "\n";
    text += tr("Before its first rename, a batch (not -n) writes a journal of the names it\n"
               "is about to rename, one per directory, in $XDG_STATE_HOME/marvolettiskand/\n"
               "(default ~/.local/state/marvolettiskand/); a later batch in the directory\n"
               "replaces it. A journal that cannot be written ends the batch before any\n"
               "rename (--no-journal runs it without one).\n"
               "--undo puts the renames of that batch back, last first, also after a\n"
               "batch that stopped early or was killed: which renames took place is read\n"
               "from the directory. Each file goes back only while its new name still\n"
               "holds it and its old name is free; the first that cannot ends the undo,\n"
               "and no file is ever replaced. With -v each rename undone is printed as\n"
               "\"NEW -> OLD\"; with -n the undo is planned and printed, not done. After a\n"
               "complete undo the journal is removed: there is nothing left to undo.\n");
    text += "\n";
    text += tr("Exit status:\n"
               " 0  if every rename succeeded (with -n: would succeed),\n"
               " 1  if a rename failed (with -n: would fail), or the output could not\n"
               "    be written,\n"
               " 2  on a usage error, when DIR cannot be entered or listed, when the\n"
               "    journal cannot be written, or with --undo when there is no journal\n"
               "    for DIR or it is damaged, of another version or of another directory,\n"
               " 128+N  when signal N stopped the batch (130 for SIGINT, 143 for SIGTERM).\n");
    return text;
}

std::string versionText()
{
    return std::string("marvolettiskand-cli (Marvolettiskand) " MARV_VERSION "\n")
           + tr("Copyright (C) 2026 the Marvolettiskand developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n");
}

std::string tryHelpText()
{
    return tr("Try 'marvolettiskand-cli --help' for more information.\n");
}

} // namespace marv
