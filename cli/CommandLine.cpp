#include "CommandLine.h"

#include "TerminalText.h"

#include <getopt.h>

#ifndef MARV_VERSION
#define MARV_VERSION "1.0"
#endif

namespace marv {

ParsedCommandLine parseCommandLine(int argc, char** argv)
{
    enum LongOnly { HelpOption = 0x100, VersionOption };
    static const option longOptions[] = {
        {"directory", required_argument, nullptr, 'C'},
        {"mask", required_argument, nullptr, 'm'},
        {"lowercase", no_argument, nullptr, 'l'},
        {"dry-run", no_argument, nullptr, 'n'},
        {"verbose", no_argument, nullptr, 'v'},
        {"null", no_argument, nullptr, '0'},
        {"help", no_argument, nullptr, HelpOption},
        {"version", no_argument, nullptr, VersionOption},
        {nullptr, 0, nullptr, 0},
    };

    ParsedCommandLine parsed;
    CliOptions& options = parsed.options;
    opterr = 0; // the messages are ours, in one form
    optind = 1;
    for (;;) {
        const int option = getopt_long(argc, argv, ":C:m:lnv0", longOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'C': options.directory = optarg; break;
        case 'm': options.maskList = optarg; break;
        case 'l': options.lowerCase = LowerCase::On; break;
        case 'n': options.mode = RunMode::DryRun; break;
        case 'v': options.verbosity = Verbosity::EachRename; break;
        case '0': options.format = PairFormat::NulSeparated; break;
        case HelpOption: parsed.action = CommandLineAction::ShowHelp; return parsed;
        case VersionOption: parsed.action = CommandLineAction::ShowVersion; return parsed;
        case ':':
        case '?':
        default: {
            parsed.action = CommandLineAction::UsageError;
            // getopt has stepped past a long option it did not take, but not
            // past a bad letter inside a group of short ones.
            const std::string lastWord = optind > 1 && optind - 1 < argc ? argv[optind - 1] : "";
            const std::string word = escapeForTerminal(lastWord);
            const bool looksLong = lastWord.rfind("--", 0) == 0;
            const bool hasValue = lastWord.find('=') != std::string::npos;
            const std::string name = word.substr(0, word.find('='));
            if (looksLong && option == ':')
                parsed.error = "option '" + name + "' requires an argument";
            else if (looksLong && optopt == 0)
                parsed.error = "unrecognized option '" + word + "'";
            else if (looksLong && hasValue)
                parsed.error = "option '" + name + "' doesn't allow an argument";
            else if (option == ':')
                parsed.error = "option requires an argument -- '" + escapeForTerminal(std::string(1, char(optopt))) + "'";
            else
                parsed.error = "invalid option -- '" + escapeForTerminal(std::string(1, char(optopt))) + "'";
            return parsed;
        }
        }
    }

    const int operands = argc - optind;
    if (operands < 2) {
        parsed.action = CommandLineAction::UsageError;
        parsed.error = operands == 0 ? "missing operands SEARCH and REPLACE"
                                     : "missing operand REPLACE after '" + escapeForTerminal(argv[optind]) + "'";
        return parsed;
    }
    if (operands > 2) {
        parsed.action = CommandLineAction::UsageError;
        parsed.error = "extra operand '" + escapeForTerminal(argv[optind + 2]) + "'";
        return parsed;
    }
    options.search = argv[optind];
    options.replacement = argv[optind + 1];
    if (options.search.empty()) {
        parsed.action = CommandLineAction::UsageError;
        parsed.error = "the search text must not be empty";
    }
    return parsed;
}

std::string helpText()
{
    return "Usage: marvolettiskand-cli [OPTION]... SEARCH REPLACE\n"
           "Rename the files of one directory in a single batch: in each listed name,\n"
           "put REPLACE in place of the leftmost SEARCH, again and again until SEARCH\n"
           "no longer occurs. Names are compared byte for byte, letter case counting.\n"
           "\n"
           "  -C, --directory=DIR   work in DIR (default: the current directory)\n"
           "  -m, --mask=LIST       mask list, as the window's filter field (default \"*.*\")\n"
           "  -l, --lowercase       convert the new names to lower case\n"
           "  -n, --dry-run         show what would happen; change nothing\n"
           "  -v, --verbose         print each rename as it is done\n"
           "  -0, --null            with -n or -v: print OLD NUL NEW NUL per name instead\n"
           "                          of \"OLD -> NEW\" lines\n"
           "      --help            display this help and exit\n"
           "      --version         output version information and exit\n"
           "\n"
           "LIST is split at every ';'; each part is used as written, '*' matching any\n"
           "run of bytes and '?' one byte, letters A to Z without regard to case.\n"
           "Plain files and links to files are listed, hidden names (a leading '.')\n"
           "and directories are not; the names are renamed in alphabetical order.\n"
           "\n"
           "No file is ever replaced: a new name that is taken ends the batch. The\n"
           "first rename that fails ends the batch; the renames before it stay done.\n"
           "With -n, the batch is played on a model of the directory, which tells the\n"
           "first rename that would fail and why.\n"
           "Names on a terminal are shown with control bytes, backslashes and bytes\n"
           "that are not UTF-8 escaped (\\n, \\\\, \\x1b); with -0 they are raw.\n"
           "\n"
           "SIGINT (Ctrl-C), SIGTERM and SIGHUP stop the batch after the rename in\n"
           "hand, and so does output that cannot be written (a closed pipe, a full\n"
           "disk); the renames done are all reported, and a last message says where\n"
           "the batch stopped. Printed renames are written line by line to a terminal,\n"
           "in blocks to a pipe or a file, and always in full before the program ends.\n"
           "On a terminal, a batch that lasts over a second shows its progress on\n"
           "standard error.\n"
           "\n"
           "Exit status:\n"
           " 0  if every rename succeeded (with -n: would succeed),\n"
           " 1  if a rename failed (with -n: would fail), or the output could not\n"
           "    be written,\n"
           " 2  on a usage error, or when DIR cannot be entered or listed,\n"
           " 128+N  when signal N stopped the batch (130 for SIGINT, 143 for SIGTERM).\n";
}

std::string versionText()
{
    return "marvolettiskand-cli (Marvolettiskand) " MARV_VERSION "\n"
           "Copyright (C) 2026 the Marvolettiskand developers.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string tryHelpText()
{
    return "Try 'marvolettiskand-cli --help' for more information.\n";
}

} // namespace marv
