/*
 * Holds the help texts of every command and the helpers each command's parser shares. usageText
 * picks a text by command name, and manualPage builds a man(7) page from the overview and all five
 * usage texts through appendVerbatim and roffLine, so --help and the manual show the same words. A
 * parser first runs splitOptionValues to turn "--opt=value" into two arguments, then walks the
 * list, taking values with optionValue and handing anything it does not know to rejectArgument.
 * Both of those throw UsageError, which the header ties to exit status 2.
 */
#include "host/CommandLine.h"

#include <algorithm>
#include <sstream>

#ifndef COBALT_VERSION
// The fallback keeps versionText and the manual header buildable when the build defines no
// version; they then read "cobalt-host 0".
#define COBALT_VERSION "0"
#endif

namespace cobalt::host {
namespace {

// Printed for any command name usageText does not know, and used unchanged as the manual's
// SYNOPSIS; its closing lines describe the two option forms that splitOptionValues makes
// equivalent.
const char* const overview =
    "usage: cobalt-host COMMAND BUNDLE [options]\n"
    "\n"
    "A small VST3 host: it loads any VST3 bundle as a DAW does.\n"
    "\n"
    "commands:\n"
    "  info      classes, buses, parameters and programs of a plug-in\n"
    "  render    a sound file through the plug-in, as an offline bounce\n"
    "  editor    the plug-in's editor in a window\n"
    "  validate  the conformance and stress battery\n"
    "  live      play through the plug-in in real time on a JACK server\n"
    "\n"
    "'cobalt-host COMMAND --help' shows a command's options; 'cobalt-host --version' the version.\n"
    "An option's value follows it as the next argument or after '=': --rate 96000 or --rate=96000.\n"
    "Parameter names are matched without regard to case and spaces.\n";

// Each usage text is both the command's --help output and, unchanged, a subsection of manualPage,
// so an edit here changes both; its blank lines become .sp requests there.
const char* const infoUsage =
    "usage: cobalt-host info BUNDLE [--json] [--set NAME=VALUE ...] [--rate R]\n"
    "\n"
    "Prints the factory, the classes, the buses, every parameter and the program lists, and the\n"
    "latency and tail the processor reports for the given settings and rate.\n"
    "\n"
    "  --json             one JSON document instead of text\n"
    "  --set NAME=VALUE   a parameter by title: a plain value or a list entry text (repeatable)\n"
    "  --rate R           sample rate the processor is set up at (default 48000)\n";

// Nothing in this file checks these options against what the render command accepts, so the text
// and the parser must be kept in step by hand.
const char* const renderUsage =
    "usage: cobalt-host render BUNDLE --in IN --out OUT [options]\n"
    "\n"
    "Processes a sound file (anything libsndfile reads) into a 32-bit float WAV file.\n"
    "\n"
    "  --in FILE            the input sound\n"
    "  --out FILE           the output WAV file; '-' writes it to standard output\n"
    "  --rate R             sample rate to process at (default: the input's)\n"
    "  --block N            block size in frames, 1..65536 (default 512)\n"
    "  --set NAME=VALUE     a parameter by title: a plain value, or the entry text of a list (repeatable)\n"
    "  --automate NAME=T0:V0,T1:V1,...\n"
    "                       move a parameter while rendering: at T0 seconds V0 (a plain value or a\n"
    "                       list entry), straight to V1 at T1 and so on, held after the last; each\n"
    "                       block carries points at their frames, as a host's automation (repeatable)\n"
    "  --preset N|NAME      select a factory preset first, by number or by name\n"
    "  --bypass             render with the plug-in bypassed\n"
    "  --tail SECONDS       silence appended to the input\n"
    "  --state-in FILE      restore a saved state first (a state chunk or a .vstpreset file)\n"
    "  --state-out FILE     save the state chunk afterwards\n"
    "  --ir-left FILE       load a cabinet impulse file for the left side, after --state-in (plug-ins\n"
    "                       that take the LoadCabinetImpulse message, such as Cobaltine)\n"
    "  --ir-right FILE      the same for the right side\n"
    "  --capture-left FILE  load a capture (.nam) for the left side, which then plays it in place of\n"
    "                       its amplifier, after --state-in (plug-ins that take the LoadCapture message)\n"
    "  --capture-right FILE the same for the right side\n"
    "  --outputs-log FILE   the plug-in's output parameter changes (a tuner's pitch, a gate's state) as\n"
    "                       CSV: seconds, id, title, plain value, display text\n"
    "  --inputs 1|2         input channels the plug-in gets (default: the file's, at most 2)\n"
    "  --outputs 1|2        output channels (default 2)\n"
    "  --quiet              no progress bar (it shows only on a terminal, for inputs over 5 seconds)\n";

// The --scale range stated here is the one runEditor enforces: factors from 0.25 to 8 inclusive.
const char* const editorUsage =
    "usage: cobalt-host editor BUNDLE [options]\n"
    "\n"
    "Opens the plug-in's editor in a window of its own (needs an X display).\n"
    "\n"
    "  --set NAME=VALUE     a parameter by title before the editor opens (repeatable)\n"
    "  --capture-left FILE  load a capture for the left side first (and --capture-right for the right)\n"
    "  --change NAME=VALUE  the host changes a parameter while the editor is open (repeatable)\n"
    "  --scale F            the content scale factor the host passes (HiDPI), 0.25 to 8\n"
    "  --screenshot FILE    save the window as PNG when it closes (after a second unless --after)\n"
    "  --after MS           close the window after this many milliseconds\n"
    "  --log-edits FILE     write one line per component-handler call the plug-in makes: beginEdit ID,\n"
    "                       performEdit ID VALUE (normalised), endEdit ID, restartComponent FLAGS\n";

// Like the other usage texts, this is plain documentation; --strictness bounds and --only matching
// are enforced wherever the validate command parses them, not here.
const char* const validateUsage =
    "usage: cobalt-host validate BUNDLE [options]\n"
    "\n"
    "Runs the conformance and stress battery: one PASS or FAIL line per check; status 1 if any fails.\n"
    "\n"
    "  --strictness 1..10   how hard to push (default 5)\n"
    "  --seed N             seed of the random parts\n"
    "  --only TEXT[,TEXT]   only the checks whose name contains one of the TEXTs\n"
    "  --timeout SECONDS    give up on a check that takes longer\n"
    "  --set NAME=VALUE     a parameter by title on every instance before its checks (repeatable)\n"
    "  --ir-left FILE       every instance loads this cabinet impulse for its left side, and the\n"
    "                       allocation check loads it again while audio runs (plug-ins that take the\n"
    "                       LoadCabinetImpulse message, such as Cobaltine)\n"
    "  --ir-right FILE      the same for the right side\n"
    "  --capture-left FILE  every instance loads this capture for its left side (and again while audio\n"
    "                       runs, as --ir-left; plug-ins that take the LoadCapture message)\n"
    "  --capture-right FILE the same for the right side\n";

// The only text that lists exit statuses 3 to 5; the manual's EXIT STATUS section points back to
// it rather than repeating them.
const char* const liveUsage =
    "usage: cobalt-host live BUNDLE [options]\n"
    "\n"
    "Plays through the plug-in in real time as a JACK client, with its editor in a window, until the\n"
    "window closes, Ctrl-C, SIGTERM, --seconds elapse or the JACK server goes away. The client has\n"
    "the plug-in's audio inputs and outputs (in_1, in_2, out_1, out_2) and a MIDI input (midi_in).\n"
    "\n"
    "  --state FILE         load this project state at start and write it back at every exit\n"
    "                       (a .vstpreset file; a missing file is created)\n"
    "  --set NAME=VALUE     a parameter by title at start (repeatable)\n"
    "  --inputs 1|2         audio inputs (default: the plug-in's main input bus)\n"
    "  --connect-in PORT[,PORT]   JACK sources for the inputs; one port feeds every input\n"
    "  --connect-out PORT[,PORT]  JACK destinations for the outputs, in order\n"
    "  --no-editor          no window: audio only\n"
    "  --seconds N          stop after N seconds\n"
    "  --client-name NAME   the JACK client's name (default cobaltine)\n"
    "  --quiet              only errors and nothing at exit\n"
    "\n"
    "Lines on standard input: 'set NAME=VALUE' changes a parameter as the editor does; 'quit' stops.\n"
    "The server is the default one, or $JACK_DEFAULT_SERVER; none is started.\n"
    "\n"
    "exit status: 0 stopped as asked; 1 the plug-in or a setting failed; 2 a command-line mistake;\n"
    "3 no JACK server, the server refused the client, or it went away; 4 a port does not exist or a\n"
    "connection was refused; 5 the state file could not be read or written (an old file is then kept).\n";

/// Options that take no value: "--quiet=yes" is a mistake, not a value.
const char* const flagOptions[] = {"--json", "--bypass", "--quiet", "--no-editor", "--help", "--version"};

/// One line of text as man(7) shows it verbatim: backslashes and minus signs escaped, a leading
/// control character made plain.
std::string roffLine(const std::string& line) {
    std::string out;
    // A line starting with '.' or '\'' would be read by roff as a request, so the zero-width \& is
    // put in front to make it plain text. Example: ".hidden" becomes "\&.hidden".
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) out += "\\&";
    for (const char c : line) {
        // A backslash becomes \e, roff's printable backslash, and '-' becomes \- so option names
        // keep real minus signs on the page. Example: "--in FILE" becomes "\-\-in FILE".
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    return out;
}

/// A usage text as a verbatim block of the manual.
void appendVerbatim(std::ostringstream& page, const std::string& text) {
    // .nf turns off filling so each usage line keeps its breaks and indentation; the closing .fi
    // turns filling back on for the text that follows.
    page << ".nf\n";
    // The text is split on newlines, and an empty line is written as a .sp spacing request instead
    // of as an empty input line.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) page << (line.empty() ? std::string(".sp") : roffLine(line)) << "\n";
    page << ".fi\n";
}

}  // namespace

std::string versionText() { return std::string("cobalt-host ") + COBALT_VERSION; }

// Only arguments that start with "--" and have a '=' after a non-empty name are split; the rest
// pass through whole. This keeps a bundle path or a "NAME=VALUE" after --set intact, and "--=x"
// (equals at 2) is left for the command to reject.
std::vector<std::string> splitOptionValues(const std::string& command, const std::vector<std::string>& arguments) {
    std::vector<std::string> split;
    for (const std::string& argument : arguments) {
        const size_t equals = argument.find('=');
        // The split is at the first '='. Example: "--rate=96000" gives "--rate" and "96000";
        // "--set=Gain=3" gives "--set" and "Gain=3".
        if (argument.rfind("--", 0) != 0 || equals == std::string::npos || equals <= 2) {
            split.push_back(argument);
            continue;
        }
        const std::string option = argument.substr(0, equals);
        // Only the part before '=' is compared, so "--json=" with an empty value is rejected as
        // well.
        if (std::find(std::begin(flagOptions), std::end(flagOptions), option) != std::end(flagOptions))
            throw UsageError(command + ": " + option + " takes no value");
        split.push_back(option);
        // An empty value is kept as an empty argument, so "--out=" reaches the command as "--out"
        // followed by "".
        split.push_back(argument.substr(equals + 1));
    }
    return split;
}

// Sections follow the usual order of a section 1 page: NAME, SYNOPSIS from the overview, one
// COMMANDS subsection per command, then EXIT STATUS.
std::string manualPage() {
    std::ostringstream page;
    // In the header and NAME line every '-' is written as \- by hand, as roffLine does for the
    // usage texts; the empty third .TH field leaves the date blank.
    page << ".TH COBALT\\-HOST 1 \"\" \"cobaltine " << COBALT_VERSION << "\" \"User Commands\"\n"
         << ".SH NAME\n"
         << "cobalt\\-host \\- a small command\\-line VST3 host\n"
         << ".SH SYNOPSIS\n";
    appendVerbatim(page, overview);
    page << ".PP\n"
         << "Every command prints its own part of this page with \\-\\-help.\n";
    page << ".SH COMMANDS\n";
    // This list must name the same commands as usageText; a name it does not know would repeat the
    // overview text under its heading.
    for (const char* command : {"info", "render", "editor", "validate", "live"}) {
        page << ".SS " << command << "\n";
        appendVerbatim(page, usageText(command));
    }
    page << ".SH EXIT STATUS\n"
         << "0 success, 1 a failure, 2 a mistake in the command line; live documents 3 to 5 above.\n";
    return page.str();
}

// The comparison is exact and case-sensitive, so "Render" or an empty name gets the overview.
const char* usageText(const std::string& command) {
    if (command == "info") return infoUsage;
    if (command == "render") return renderUsage;
    if (command == "editor") return editorUsage;
    if (command == "validate") return validateUsage;
    if (command == "live") return liveUsage;
    return overview;
}

// Every argument is checked, so "--help" anywhere, even where an option's value is expected,
// counts as asking for help.
bool asksForHelp(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") return true;
    return false;
}

void rejectArgument(const std::string& command, const std::string& argument) {
    // An argument of at least two characters starting with '-' counts as an option; a lone "-" (as
    // in --out -) or anything else is an unexpected argument.
    if (argument.size() > 1 && argument[0] == '-') throw UsageError(command + ": unknown option '" + argument + "'");
    throw UsageError(command + ": unexpected argument '" + argument + "'");
}

const std::string& optionValue(const std::string& command, const std::vector<std::string>& arguments, size_t& index) {
    // index points at the option itself and is advanced onto the value, so the caller's loop then
    // steps past it. Example: with {"--rate", "96000"} and index 0 the result is "96000" and index
    // becomes 1; with only {"--rate"} it throws "render: --rate needs a value".
    if (index + 1 >= arguments.size()) throw UsageError(command + ": " + arguments[index] + " needs a value");
    return arguments[++index];
}

}  // namespace cobalt::host
