// gyfconv: text-mode pictures in and out of .gyf, from the command line.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "tools/gyfconv/batch.h"
#include "tools/gyfconv/file_io.h"
#include "tools/gyfconv/png_writer.h"

namespace {

using namespace gyfconv;

// Turns a command line into conversions or descriptions of text-mode pictures. main parses the
// arguments into one CommandLine, then --info leads to RunInfo, -o to RunBatch and anything else
// to RunOne. The two converting paths build Job records, check that no output is also an input,
// and hand the jobs to ConvertFile or ConvertFiles before telling the outcome. A command line that
// cannot be met travels as a UsageError up to main, while a conversion's own failure comes back as
// an Outcome whose code becomes the exit code. Notes and errors go to standard error, so that
// standard output can carry a picture.
constexpr const char* Usage = R"(usage: gyfconv [options] IN OUT
       gyfconv [options] -o DIR IN...
       gyfconv --info FILE...

Converts text-mode pictures between .gyf (the 80x25 pictures of gyfedit and
gyfview) and the formats of the text-art world. A file's format is its
extension's, or the one --from or --to names:

  gyf    .gyf   80x25 cells, character then attribute, 4000 bytes
  bin    .bin   BinaryText: the same cells at any width, with a SAUCE record
  xbin   .xb    XBin: a header with the size, its own palette and font,
                then the cells
  ansi   .ans   CP437 text with ANSI escape sequences, with a SAUCE record
                (also .asc, .diz and .nfo: plain CP437 text)
  utf8   .txt   UTF-8 text for terminals, plain or in colour
  png    .png   an image as the VGA shows the picture (written only)
  adf    .adf   ArtWorx: 80 columns with their own palette and font (read only)
  idf    .idf   iCE Draw: coded cells with their own font and palette (read only)
  tnd    .tnd   TundraDraw: characters in 24-bit colours (read only)
  pcb    .pcb   PCBoard: text with @X colour codes (read only)

Every output keeps the whole picture, except a .gyf, which is 80x25: there a
smaller picture is padded and a larger one cut only when asked. What a format
cannot carry is said, with its count.

  -o, --output-dir DIR  convert each IN into DIR, named as IN with the output
                        format's extension (--to; gyf when not given)
  -j, --jobs N          conversions at once with -o, or the threads of one
                        large PNG (default: one a core)
      --from FORMAT     the format of the input(s)
      --to FORMAT       the format of the output(s)
      --info            tell each FILE's size, format, SAUCE record and
                        picture size
  -q, --quiet           say nothing but failures
  -h, --help            this text
      --version         gyfconv's version

reading:
      --width N         columns of a BIN, ANSI or text picture (otherwise the
                        SAUCE record's; BIN without one: 160, or 80 where only
                        rows of 80 make up its size; ANSI 80)

into a .gyf:
      --crop            cut a picture larger than 80x25 to 80x25
      --row N           the first row kept (from 1; cuts by itself)
      --column N        the first column kept (from 1; cuts by itself)
      --pad             fill the rest of a smaller picture with blanks (as
                        is done anyway)

writing:
      --ice             bit 7 of an attribute is a bright background (iCE)
      --blink           bit 7 blinks (default: as the input has it)
      --no-sauce        no SAUCE record on BIN, XBin and ANSI
      --title TEXT      SAUCE title (35 characters; otherwise the input's)
      --author TEXT     SAUCE author (20)
      --group TEXT      SAUCE group (20)
      --comment TEXT    a SAUCE comment line (64; repeatable), instead of the
                        input's comments
      --no-comments     no SAUCE comments (default: the input's)
      --date CCYYMMDD   SAUCE date (default: today)
      --colour MODE     UTF-8 text: plain (default), 16 or 24bit
      --line-ends       ANSI: end every row with CR LF, full ones too
      --dots 8|9        PNG cells 8 or 9 dots wide, and the SAUCE letter
                        spacing (default: the input's record's, else 8)
      --aspect dos|square  PNG rows stretched as on a 4:3 DOS screen, or
                        square pixels, and the SAUCE aspect (default: the
                        input's record's, else square)
      --scale N         PNG: every pixel N times across and down (1 to 16)
      --blink-off       PNG: blinking cells in their off phase
      --force           replace an output file that is read-only

exit codes: 0 done, 1 an input that cannot be read or fitted as asked,
2 a bad command line, 3 a file that cannot be read or written
)";

// What Parse hands to the three run functions. An empty `from` or `to` leaves the format to the
// extension (or to gyf for a batch's output), a set `outputDir` is what selects a batch, and
// `jobs` 0 means not given, since Number refuses a typed 0.
struct CommandLine {
  ConvertOptions options;
  std::optional<Format> from, to;
  std::optional<std::string> outputDir;
  unsigned jobs = 0;
  bool info = false;
  bool quiet = false;
  bool force = false;
  std::set<std::string> given;  // the options on the command line, by long name
  std::vector<std::string> files;
};

// Takes the whole text as a decimal number or throws a UsageError naming the option, its range and
// what was typed.
int Number(const std::string& name, const char* text, int low, int high) {
  char* end = nullptr;
  // strtol reports overflow through errno and never clears it, so a value left from an earlier
  // call would refuse a good number.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // `end` must stand at the terminator, so "8x" is refused. Empty text needs its own test, because
  // there `end` is at the terminator too and the value is 0. The range test also makes the cast to
  // int below lose nothing.
  if (*text == '\0' || *end != '\0' || errno != 0 || value < low || value > high) {
    throw UsageError("--" + name + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not '" + text + "'");
  }
  return static_cast<int>(value);
}

// Runs while the command line is still being parsed, so a mistyped format stops the program before
// any file is touched.
Format FormatArgument(const std::string& name, const char* text) {
  const std::optional<Format> format = FormatFromName(text);
  if (!format) throw UsageError("--" + name + ": unknown format '" + text + "' (formats: " + KnownFormats() + ")");
  return *format;
}

// A SAUCE text field from the command line's UTF-8.
std::string SauceText(const std::string& name, const char* text, std::size_t room) {
  // The length is checked after conversion because the room is counted in CP437 bytes: "ü" is two
  // bytes of UTF-8 but takes one of the title's places.
  const std::optional<std::string> cp437 = pc::Utf8ToCp437(text);
  if (!cp437) throw UsageError("--" + name + " has characters that CP437 lacks");
  if (cp437->size() > room) {
    throw UsageError("--" + name + " takes at most " + std::to_string(room) + " characters");
  }
  return *cp437;
}

// Reads the options in the order typed, so a repeated setting keeps its last value, and --help or
// --version exits on the spot unless an earlier option has already thrown. Contradictions are
// looked for after the loop, which makes them independent of that order.
CommandLine Parse(int argc, char** argv) {
  // Values from 256 up cannot meet a character code, so they stay apart from the short options'
  // letters and from the ':' and '?' that getopt returns for errors.
  enum : int {
    From = 256, To, Info, Width, Crop, Row, Column, Pad, Ice, Blink, NoSauce, Title, Author, Group, Comment,
    Date, Colour, Dots, BlinkOff, Force, Aspect, Scale, LineEnds, NoComments, Version
  };
  // The null third member makes getopt_long return the fourth, which the switch below takes.
  // "colour" and "color" return the same value but are recorded under their own names. The entry
  // of nulls ends the table and must stay last.
  static const option Options[] = {
      {"output-dir", required_argument, nullptr, 'o'}, {"jobs", required_argument, nullptr, 'j'},
      {"quiet", no_argument, nullptr, 'q'},            {"help", no_argument, nullptr, 'h'},
      {"from", required_argument, nullptr, From},      {"to", required_argument, nullptr, To},
      {"info", no_argument, nullptr, Info},            {"width", required_argument, nullptr, Width},
      {"crop", no_argument, nullptr, Crop},            {"row", required_argument, nullptr, Row},
      {"column", required_argument, nullptr, Column},  {"pad", no_argument, nullptr, Pad},
      {"ice", no_argument, nullptr, Ice},              {"blink", no_argument, nullptr, Blink},
      {"no-sauce", no_argument, nullptr, NoSauce},     {"title", required_argument, nullptr, Title},
      {"author", required_argument, nullptr, Author},  {"group", required_argument, nullptr, Group},
      {"comment", required_argument, nullptr, Comment}, {"date", required_argument, nullptr, Date},
      {"colour", required_argument, nullptr, Colour},  {"color", required_argument, nullptr, Colour},
      {"dots", required_argument, nullptr, Dots},      {"blink-off", no_argument, nullptr, BlinkOff},
      {"force", no_argument, nullptr, Force},          {"aspect", required_argument, nullptr, Aspect},
      {"scale", required_argument, nullptr, Scale},    {"line-ends", no_argument, nullptr, LineEnds},
      {"no-comments", no_argument, nullptr, NoComments}, {"version", no_argument, nullptr, Version},
      {nullptr, 0, nullptr, 0},
  };
  CommandLine cl;
  ConvertOptions& o = cl.options;
  // Keeps getopt from printing messages of its own; errors are thrown as UsageError and so all
  // look alike.
  opterr = 0;
  int c, index = -1;
  // The leading ':' in the option string makes a missing value come back as ':' instead of '?',
  // which lets the two get different messages.
  while ((c = getopt_long(argc, argv, ":o:j:qh", Options, &index)) != -1) {
    // getopt_long sets `index` for long options alone, so "-q" leaves no trace in `given`. An
    // abbreviated long option is recorded under its full name, since the name comes from the
    // table. Without the reset to -1, a short option following a long one would record the long
    // one again.
    if (index >= 0) cl.given.insert(Options[index].name);
    index = -1;
    // The option getopt stopped at: a long one as typed, a short one by its
    // letter, which may stand in a group ("-qx").
    const auto name = [&] {
      const std::string typed = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      // A long option is named as typed without its value, so "--titel=X" is reported as
      // "--titel". The range test keeps a value that is no character, such as 0 or one of the
      // enum's from 256 up, from being turned into a letter.
      if (typed.rfind("--", 0) == 0 || optopt <= 0 || optopt > 127) return typed.substr(0, typed.find('='));
      return std::string("-") + static_cast<char>(optopt);
    };
    switch (c) {
      case 'o': cl.outputDir = optarg; break;
      case 'j': cl.jobs = static_cast<unsigned>(Number("jobs", optarg, 1, 1024)); break;
      case 'q': cl.quiet = true; break;
      case 'h': std::fputs(Usage, stdout); std::exit(ExitOk);
      case From: cl.from = FormatArgument("from", optarg); break;
      case To: cl.to = FormatArgument("to", optarg); break;
      case Info: cl.info = true; break;
      case Width: o.width = Number("width", optarg, 1, 65535); break;
      case Crop: o.fit.crop = true; break;
      case Row: o.fit.row = Number("row", optarg, 1, 65535); break;
      case Column: o.fit.column = Number("column", optarg, 1, 65535); break;
      case Pad: break;  // what a smaller picture gets anyway
      // --ice and --blink write the same field, so when both are given the later one wins.
      case Ice: o.ice = true; break;
      case Blink: o.ice = false; break;
      case NoSauce: o.sauce = false; break;
      case Title: o.title = SauceText("title", optarg, TitleBytes); break;
      case Author: o.author = SauceText("author", optarg, AuthorBytes); break;
      case Group: o.group = SauceText("group", optarg, GroupBytes); break;
      case Comment:
        // Tested before the line is added, so the list never grows past MaxComments.
        if (o.comments.size() == MaxComments) throw UsageError("at most 255 --comment lines");
        o.comments.push_back(SauceText("comment", optarg, CommentLineBytes));
        break;
      case Date:
        if (!IsSauceDate(optarg)) throw UsageError(std::string("--date takes a day as CCYYMMDD, not '") + optarg + "'");
        o.date = optarg;
        break;
      case Colour: {
        const std::string mode = optarg;
        const std::map<std::string, TextColours> modes = {
            {"plain", TextColours::Plain}, {"16", TextColours::Ansi16}, {"24bit", TextColours::TrueColour}};
        const auto it = modes.find(mode);
        if (it == modes.end()) throw UsageError("--colour takes plain, 16 or 24bit, not '" + mode + "'");
        o.colours = it->second;
        break;
      }
      case Dots: o.nineDot = Number("dots", optarg, 8, 9) == 9; break;
      case Aspect: {
        const std::string aspect = optarg;
        if (aspect != "dos" && aspect != "square") throw UsageError("--aspect takes dos or square, not '" + aspect + "'");
        o.dosAspect = aspect == "dos";
        break;
      }
      case Scale: o.scale = Number("scale", optarg, 1, 16); break;
      case LineEnds: o.lineEnds = true; break;
      case NoComments: o.noComments = true; break;
      case Version: std::printf("gyfconv %s (%s)\n", GYFCONV_VERSION, PngLibraries()); std::exit(ExitOk);
      case BlinkOff: o.blinkOn = false; break;
      case Force: cl.force = true; break;
      case ':': throw UsageError(name() + " needs a value");
      default: throw UsageError("unknown option " + name() + " (see gyfconv --help)");
    }
  }
  // getopt_long has by now moved the operands behind the options, so files may be typed before,
  // between or after them. A lone "-" counts as an operand, and so does everything after "--".
  for (int i = optind; i < argc; ++i) cl.files.emplace_back(argv[i]);
  if (o.noComments && !o.comments.empty()) throw UsageError("--comment and --no-comments contradict each other");
  if (!o.sauce) {
    // Asks which options were typed rather than which fields are filled, so an empty title
    // (--title "") contradicts --no-sauce as well.
    for (const char* field : {"title", "author", "group", "comment", "date", "no-comments"}) {
      if (cl.given.count(field)) throw UsageError(std::string("--") + field + " and --no-sauce contradict each other");
    }
  }
  return cl;
}

// The options given that an output of `to` has no use for, each with why.
std::vector<std::string> IdleOptions(const CommandLine& cl, Format to) {
  // The two groups overlap without being the same: XBin takes a SAUCE record but neither letter
  // spacing nor aspect, and PNG takes spacing and aspect but no record.
  const bool sauced = to == Format::Bin || to == Format::XBin || to == Format::Ansi;
  const bool spaced = to == Format::Png || to == Format::Bin || to == Format::Ansi;
  const std::string output = OutputName(to);
  struct Use {
    const char* option;
    bool used;
    const char* why;
  };
  // Each row is looked up in `given` by its long name, which is why both spellings of colour need
  // one. An option that is absent here, such as --width or --ice, is never reported as idle, so a
  // new option for one output format needs a row.
  const Use uses[] = {
      {"title", sauced, "has no SAUCE record"}, {"author", sauced, "has no SAUCE record"},
      {"group", sauced, "has no SAUCE record"}, {"comment", sauced, "has no SAUCE record"},
      {"date", sauced, "has no SAUCE record"}, {"no-comments", sauced, "has no SAUCE record"},
      {"no-sauce", sauced, "has no SAUCE record"},
      {"colour", to == Format::Utf8, "is no UTF-8 text"}, {"color", to == Format::Utf8, "is no UTF-8 text"},
      {"dots", spaced, "has no letter spacing"}, {"aspect", spaced, "has no aspect"},
      {"scale", to == Format::Png, "is no PNG"}, {"blink-off", to == Format::Png, "is no PNG"},
      {"line-ends", to == Format::Ansi, "is no ANSI"},
      {"crop", to == Format::Gyf, "keeps the whole picture"}, {"row", to == Format::Gyf, "keeps the whole picture"},
      {"column", to == Format::Gyf, "keeps the whole picture"}, {"pad", to == Format::Gyf, "keeps the whole picture"},
  };
  std::vector<std::string> notes;
  for (const Use& use : uses) {
    // With --scale 2 and an XBin output, the "scale" row is unused and was given, so a note says
    // that --scale does nothing because the output is no PNG.
    if (!use.used && cl.given.count(use.option)) {
      notes.push_back(std::string("--") + use.option + " does nothing: " + output + " " + use.why);
    }
  }
  return notes;
}

// Called once for a whole command line, not once a picture: a batch has a single output format, so
// the notes would be the same for each of its files.
void SayIdleOptions(const CommandLine& cl, Format to) {
  if (cl.quiet) return;
  for (const std::string& note : IdleOptions(cl, to)) std::cerr << "gyfconv: note: " << note << "\n";
}

// The option wins over the extension, so --from ansi reads x.bin as ANSI. "-" has no extension to
// go by and must have the option. `option` serves the messages alone, so that they name the one to
// give.
Format FormatOf(const std::string& path, const std::optional<Format>& given, const char* option) {
  if (given) return *given;
  if (path == "-") throw UsageError(std::string("give ") + option + " for the standard stream");
  if (const std::optional<Format> format = FormatOfPath(path)) return *format;
  throw UsageError(path + ": its extension names no format: give " + option + " (formats: " + KnownFormats() + ")");
}

void Say(const std::string& name, const std::string& text) { std::cerr << "gyfconv: " << name << ": " << text << "\n"; }

// Quiet drops the notes but never the error. Notes are said for a failed conversion too, ahead of
// its error.
void SayOutcome(const std::string& name, const Outcome& outcome, bool quiet) {
  if (!quiet) {
    for (const std::string& line : outcome.notes.lines) Say(name, "note: " + line);
  }
  if (outcome.code != ExitOk) Say(name, outcome.error);
}

// Each file fails by itself: its exception is caught inside the loop and the files after it are
// still described.
int RunInfo(const CommandLine& cl) {
  if (cl.files.empty()) throw UsageError("--info needs a file");
  int code = ExitOk;
  for (std::size_t i = 0; i < cl.files.size(); ++i) {
    const std::string& path = cl.files[i];
    // Declared outside the try block, so the heading with the path is printed even when the file
    // cannot be read. The blank line goes before every file but the first.
    std::string text = (i > 0 ? "\n" : "") + std::string("file:      ") + path + "\n";
    Notes notes;
    int failed = ExitOk;
    std::string error;
    try {
      // Said with the path already: the message leaves it out.
      const std::optional<Format> format = cl.from ? cl.from : FormatOfPath(path);
      if (!format) throw UsageError("its extension names no format: give --from (formats: " + KnownFormats() + ")");
      const std::vector<Byte> bytes = ReadInputFile(path);
      Describe(*format, bytes, cl.options.width, text, notes);
    } catch (const InputError& e) {
      failed = ExitBadInput, error = e.what();
    } catch (const UsageError& e) {
      failed = ExitUsage, error = e.what();
    } catch (const FileError& e) {
      failed = ExitFile, error = e.what();
    }
    for (const std::string& line : notes.lines) text += "note:      " + line + "\n";
    // Flushed before the error is written to the other stream, so on a terminal a file's text
    // comes ahead of its failure.
    std::cout << text << std::flush;
    if (failed != ExitOk) Say(path, error);
    // The exit code is the highest met: a bad input (1) together with an unreadable file (3) gives
    // 3.
    code = std::max(code, failed);
  }
  return code;
}

// `what` opens the message: the output's path for a single conversion, the --to option for a
// batch. Both callers ask before any picture is read or any folder made.
void RefuseUnwritable(Format format, const std::string& what) {
  if (!CanWrite(format)) {
    throw UsageError(what + ": gyfconv reads " + std::string(FormatName(format)) + " pictures but does not write them");
  }
}

// An output that is an input, through any name or link, would be gone
// before it is read again: found before anything is read or written. What
// each job's output would destroy, or nothing.
std::vector<std::string> OutputsThatAreInputs(const std::vector<Job>& jobs) {
  // An inode number is unique only within its device, so the key needs both. The values point into
  // `jobs`, which must stay unchanged while the map is in use; the returned texts are copies.
  std::map<std::pair<dev_t, ino_t>, const std::string*> inputs;
  for (const Job& job : jobs) {
    // emplace keeps the first entry, so a file given twice is named in the message as it was first
    // written.
    if (const std::optional<FileId> id = InputFileId(job.input)) inputs.emplace(std::pair(id->device, id->inode), &job.input);
  }
  std::vector<std::string> found(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // An output that does not exist yet has no id and can destroy nothing. One that exists is
    // compared with the inputs of all jobs, not just its own. With -o . --to bin x.bin the planned
    // ./x.bin is x.bin itself, so that job gets a reason.
    const std::optional<FileId> id = OutputFileId(jobs[i].output);
    if (!id) continue;
    const auto it = inputs.find({id->device, id->inode});
    if (it == inputs.end()) continue;
    const std::string out = jobs[i].output == "-" ? "the standard output" : jobs[i].output;
    const std::string in = *it->second == "-" ? "the standard input" : *it->second;
    found[i] = out + " is the same file as " + in + ": writing it would destroy the input";
  }
  return found;
}

// Settles both formats and every refusal before ConvertFile is called, so a command line that
// fails here leaves an existing output as it was.
int RunOne(const CommandLine& cl) {
  if (cl.files.size() != 2) throw UsageError("give an input and an output (or -o DIR; see gyfconv --help)");
  Job job{cl.files[0], cl.files[1], FormatOf(cl.files[0], cl.from, "--from"), FormatOf(cl.files[1], cl.to, "--to")};
  job.force = cl.force;
  if (!CanRead(*job.from)) throw UsageError(job.input + ": gyfconv writes PNG pictures but does not read them");
  RefuseUnwritable(job.to, job.output);
  // The result has one entry for each job, so [0] is there for this single job, and an empty text
  // means no clash.
  if (const std::string destroys = OutputsThatAreInputs({job})[0]; !destroys.empty()) throw UsageError(destroys);
  SayIdleOptions(cl, job.to);
  // One picture has the cores to itself; a batch spreads its pictures instead.
  ConvertOptions options = cl.options;
  // A typed --jobs is taken as it is; otherwise the cores count, up to 8. hardware_concurrency may
  // return 0 when it cannot tell, hence the lower bound: 16 cores give 8 threads, 0 gives 1.
  options.pngThreads = cl.jobs > 0 ? cl.jobs : std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  const Outcome outcome = ConvertFile(job, options);
  SayOutcome(job.input, outcome, cl.quiet);
  return outcome.code;
}

// A progress line on a terminal, for batches that take a while.
class Progress {
 public:
  // Descriptor 2 is standard error, where the line is drawn. Sent to a file or a pipe, or for a
  // single picture, no progress is shown.
  explicit Progress(std::size_t total) : total_(total), shown_(total > 1 && ::isatty(2)) {}
  void Update(std::size_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most every 100 ms, except that the last count is let through so the line does not
    // stop short of the total.
    if (now - last_ < std::chrono::milliseconds(100) && done < total_) return;
    last_ = now;
    std::cerr << "\rconverted " << done << " of " << total_ << std::flush;
    drawn_ = true;
  }
  void Clear() {
    // Returns to the line's start and erases to its end. This must happen before other text is
    // written, or that text would run on from the progress line. The next Update draws it again.
    if (drawn_) std::cerr << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

 private:
  std::size_t total_;
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// A batch's outputs in `dir`: each input's stem with the output format's
// extension. Inputs whose outputs would share a name keep their own
// extension as well ("a.adf.png", "a.ans.png"), which is said; a name still
// shared (one file name in two folders) is the first such input's, and the
// others are refused, as cp refuses to write over a file it has just made.
struct BatchPlan {
  // The three vectors run in parallel, indexed by the input's place on the command line. An empty
  // text in `naming` or `refused` means there is nothing to say.
  std::vector<Job> jobs;
  std::vector<std::string> naming;   // a note of how the output was named, or nothing
  std::vector<std::string> refused;  // why the input is not converted, or nothing
};

// Works in stages: names every output by its input's stem, renames where different file names
// meet, refuses names that are still shared, then looks for outputs that are inputs. With --to
// png, a.adf and a.ans both start as a.png and become a.adf.png and a.ans.png. Nothing is written
// and no folder is made here.
BatchPlan PlanBatch(const CommandLine& cl, Format to, const std::filesystem::path& dir) {
  BatchPlan plan;
  const std::string extension(FormatExtension(to));
  std::map<std::string, std::vector<std::size_t>> byName;
  for (const std::string& input : cl.files) {
    if (input == "-") throw UsageError("-o takes files, not the standard input");
    Job job;
    job.input = input;
    // Left empty when the extension names no format, without a throw as in FormatOf, so that one
    // odd file does not stop the whole batch from being planned.
    job.from = cl.from ? cl.from : FormatOfPath(input);
    job.to = to;
    job.force = cl.force;
    // stem() drops the last extension alone: "a.b.ans" becomes "a.b" before the new extension is
    // added.
    job.output = (dir / std::filesystem::path(input).stem()).string() + extension;
    // The size before the push is the index the job is about to take.
    byName[job.output].push_back(plan.jobs.size());
    plan.jobs.push_back(job);
  }
  plan.naming.resize(plan.jobs.size());
  plan.refused.resize(plan.jobs.size());
  const auto fileName = [&](std::size_t i) { return std::filesystem::path(plan.jobs[i].input).filename().string(); };
  std::map<std::string, std::vector<std::size_t>> renamed;
  for (const auto& [name, sharing] : byName) {
    std::set<std::string> names;
    for (std::size_t i : sharing) names.insert(fileName(i));
    // Fewer than two distinct file names means a single input, or one file name from several
    // folders. Keeping the extension would not tell those apart, so they stay under the plain
    // name.
    if (names.size() < 2) {
      renamed[name] = sharing;
      continue;
    }
    for (std::size_t i : sharing) {
      std::string others;
      for (std::size_t k : sharing) {
        if (fileName(k) != fileName(i)) others += (others.empty() ? "" : ", ") + plan.jobs[k].input;
      }
      plan.jobs[i].output = (dir / fileName(i)).string() + extension;
      plan.naming[i] = "written as " + plan.jobs[i].output + ", keeping its extension: " + others +
                       (others.find(", ") == std::string::npos ? " has" : " have") + " the same stem";
      renamed[plan.jobs[i].output].push_back(i);
    }
  }
  for (auto& [name, sharing] : renamed) {
    // Puts the group in the command line's order, so sharing[0] is its earliest input. That one
    // keeps the name, and the loop starts at 1 to refuse the others: of x/a.ans and y/a.ans, the
    // second is not converted.
    std::sort(sharing.begin(), sharing.end());
    for (std::size_t k = 1; k < sharing.size(); ++k) {
      plan.refused[sharing[k]] = "it would become " + name + " as " + plan.jobs[sharing[0]].input + " does: not converted";
    }
  }
  // Asked after the renaming, since the final names decide which existing files would be written.
  const std::vector<std::string> destroys = OutputsThatAreInputs(plan.jobs);
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    // A reason already found stays; the clash with an input fills in where there is none.
    if (plan.refused[i].empty()) plan.refused[i] = destroys[i];
  }
  return plan;
}

// Plans the batch, converts what was not refused, and tells every input's outcome, refused ones
// included. The exit code is the highest of them all.
int RunBatch(const CommandLine& cl) {
  if (cl.files.empty()) throw UsageError("-o needs at least one input");
  const Format to = cl.to.value_or(Format::Gyf);
  RefuseUnwritable(to, "--to " + std::string(FormatName(to)));
  const std::filesystem::path dir = *cl.outputDir;
  const BatchPlan plan = PlanBatch(cl, to, dir);
  std::vector<Job> runnable;
  std::vector<std::size_t> original;  // each runnable job's place on the command line
  for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
    // Indices into `runnable` differ from those into `plan` once something is refused: with input
    // 1 of 0, 1, 2 refused, `original` is {0, 2}.
    if (plan.refused[i].empty()) runnable.push_back(plan.jobs[i]), original.push_back(i);
  }
  SayIdleOptions(cl, to);
  // Made only once there is something to put in it: a refused command line
  // leaves nothing behind.
  if (!runnable.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
      throw FileError(dir.string() + ": cannot make the folder" + (ec ? ": " + ec.message() : ""));
    }
  }
  // Unlike the default for one picture, there is no upper bound of 8 here.
  const unsigned threads = cl.jobs > 0 ? cl.jobs : std::max(1u, std::thread::hardware_concurrency());
  Progress progress(plan.jobs.size());
  int code = ExitOk;
  // `said` is the first place on the command line whose outcome has not been told yet.
  std::size_t converted = 0, said = 0;
  // Outcomes are said in the command line's order, the refused among them.
  const auto say = [&](std::size_t i, Outcome outcome) {
    // The note on the name goes ahead of the conversion's own. A refused input gets none, as
    // nothing is written under that name.
    if (!plan.naming[i].empty() && plan.refused[i].empty()) outcome.notes.lines.insert(outcome.notes.lines.begin(), plan.naming[i]);
    // Mirrors what SayOutcome prints: a failure in any case, notes unless quiet. The progress line
    // is wiped just when text is about to follow.
    if (outcome.code != ExitOk || (!cl.quiet && !outcome.notes.lines.empty())) progress.Clear();
    SayOutcome(plan.jobs[i].input, outcome, cl.quiet);
    code = std::max(code, outcome.code);
    converted += outcome.code == ExitOk;
    // Outcomes arrive in the command line's order, so i + 1 is the number dealt with so far,
    // failed and refused ones among them.
    progress.Update(i + 1);
  };
  // Tells the refused inputs from `said` up to `end`, passing over those that are converted, whose
  // outcomes come through the callback.
  const auto sayRefusedBefore = [&](std::size_t end) {
    for (; said < end; ++said) {
      if (plan.refused[said].empty()) continue;
      Outcome refused;
      refused.code = ExitUsage;
      refused.error = plan.refused[said];
      say(said, refused);
    }
  };
  // Needs the callback to come in the order of `runnable` and one call at a time, since `said`,
  // `code` and `converted` are plain variables. With input 1 of 0, 1, 2 refused, the first call
  // tells 0 and sets `said` to 1; the second tells the refused 1, then 2, and sets `said` to 3.
  ConvertFiles(runnable, cl.options, threads, [&](std::size_t i, const Outcome& outcome) {
    sayRefusedBefore(original[i]);
    said = original[i] + 1;
    say(original[i], outcome);
  });
  // Tells the refused inputs behind the last converted one, or all of them when nothing was
  // runnable.
  sayRefusedBefore(plan.jobs.size());
  progress.Clear();
  // Quiet hides the summary only when every input was converted.
  if (!cl.quiet || converted < plan.jobs.size()) {
    std::cerr << "gyfconv: " << converted << " of " << plan.jobs.size() << " converted into " << dir.string() << "\n";
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const CommandLine cl = Parse(argc, argv);
    // Tested first, so --info together with -o describes the files and converts nothing.
    if (cl.info) return RunInfo(cl);
    if (cl.outputDir) return RunBatch(cl);
    return RunOne(cl);
  } catch (const UsageError& e) {
    std::cerr << "gyfconv: " << e.what() << "\n";
    return ExitUsage;
  } catch (const FileError& e) {
    std::cerr << "gyfconv: " << e.what() << "\n";
    return ExitFile;
  }
}
