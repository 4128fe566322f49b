/*
 * Reads a script's pieces as one run of lines and turns them into events a small step at a time.
 * ParseMore does one step: a piece of pending text, else the next command, else the next line;
 * Next repeats it until an event is there. Between steps the events are thrown away, but script_
 * keeps the time, pace and buttons, so later events still get their right moments. Pieces are
 * added first, Check then reads them to the end and rewinds, and the run reads them again.
 */
#include "host/headless/script_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc::headless {
namespace {

constexpr std::size_t ReadSize = 64 * 1024;
// The characters of a text command made into events at a time.
constexpr std::size_t TextPiece = 4096;

// A temporary file with no name, in TMPDIR or /tmp; -1 when none can be made.
int UnnamedFile() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Not every file system supports O_TMPFILE. A named file unlinked at once serves as well: its
  // data lasts until the descriptor is closed.
  std::string name = std::string(dir) + "/dosrun-script-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the data, and the loop goes on with the rest; one that takes
    // nothing counts as a failure, or the loop might never end.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ScriptStream::~ScriptStream() {
  for (const Piece& p : pieces_) {
    if (p.fd >= 0) ::close(p.fd);
  }
}

bool ScriptStream::AddFile(const std::string& path, std::string& error) {
  // Standard input is duplicated, so closing the piece later leaves descriptor 0 open.
  int fd = path == "-" ? ::fcntl(0, F_DUPFD_CLOEXEC, 3) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  Piece piece;
  if (S_ISREG(st.st_mode)) {
    piece.fd = fd;
    // Standard input may already stand past its beginning, so each reading starts from where it
    // stood when added.
    piece.start = ::lseek(fd, 0, SEEK_CUR);
    if (piece.start < 0) piece.start = 0;
    pieces_.push_back(std::move(piece));
    return true;
  }
  // Read once, now, into a file that can be read again.
  piece.fd = UnnamedFile();
  if (piece.fd < 0) {
    error = std::string("no temporary file to hold it: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  std::vector<char> buf(ReadSize);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !WriteAll(piece.fd, buf.data(), static_cast<std::size_t>(n)))) {
      // The reason is taken before the closes, which may change errno.
      error = std::strerror(errno);
      ::close(fd);
      ::close(piece.fd);
      return false;
    }
    if (n == 0) break;
  }
  ::close(fd);
  // The copy's file position is at its end now; start stays 0, and the reading seeks there first.
  pieces_.push_back(std::move(piece));
  return true;
}

void ScriptStream::AddText(std::string text) {
  Piece piece;
  piece.text = std::move(text);
  pieces_.push_back(std::move(piece));
}

void ScriptStream::Rewind() {
  piece_ = 0;
  at_ = 0;
  pieceDone_ = false;
  buffer_.clear();
  eof_ = false;
  lineNo_ = 0;
  line_.clear();
  commands_.clear();
  command_ = 0;
  text_.clear();
  textAt_ = 0;
  // A fresh script puts time, pace and buttons back too; otherwise the second reading would start
  // at the first one's end time.
  script_ = Script{};
  next_ = 0;
  runError_.clear();
  if (!pieces_.empty() && pieces_[0].fd >= 0) ::lseek(pieces_[0].fd, pieces_[0].start, SEEK_SET);
}

void ScriptStream::Check() {
  Rewind();
  while (ParseMore()) script_.events.clear();
  // A failed read looks like the end of a file to the loop, so it is told apart here, before
  // Rewind clears the reason.
  if (!runError_.empty()) throw ScriptError(runError_);
  Rewind();
}

bool ScriptStream::ParseMore() {
  // Pending text goes before the next command, whose time depends on it. A text of 10000
  // characters takes three steps: 4096, 4096 and 1808.
  if (textAt_ < text_.size()) {
    const std::size_t n = std::min(TextPiece, text_.size() - textAt_);
    script_.Text(std::string_view(text_).substr(textAt_, n));
    textAt_ += n;
    return true;
  }
  if (command_ < commands_.size()) {
    textAt_ = 0;
    ParseCommand(script_, commands_[command_++], lineNo_, text_);
    return true;
  }
  if (!NextLine(line_)) return false;
  // The commands are views into line_, which is why a new line is read only when every command of
  // the old one is done.
  commands_ = LineCommands(line_);
  command_ = 0;
  return true;
}

// Reads on in the piece's file; false at its end.
bool ScriptStream::ReadMore() {
  if (eof_) return false;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + ReadSize);
  ssize_t n;
  do {
    n = ::read(pieces_[piece_].fd, buffer_.data() + had, ReadSize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    runError_ = std::string("cannot read the script: ") + std::strerror(errno);
    // A read error ends the piece as an empty read does, with the reason left in runError_ for
    // Next and Check.
    n = 0;
  }
  buffer_.resize(had + static_cast<std::size_t>(n));
  eof_ = n == 0;
  return n > 0;
}

bool ScriptStream::NextLine(std::string& line) {
  while (piece_ < pieces_.size()) {
    Piece& p = pieces_[piece_];
    if (!pieceDone_) {
      if (p.fd < 0) {
        std::size_t nl = p.text.find('\n', at_);
        line.assign(p.text, at_, nl == std::string::npos ? std::string::npos : nl - at_);
        at_ = nl == std::string::npos ? p.text.size() : nl + 1;
        pieceDone_ = nl == std::string::npos;
      } else {
        std::size_t nl;
        // ReadMore only appends, so at_ still marks the line's start while the buffer grows to
        // hold a long line.
        while ((nl = buffer_.find('\n', at_)) == std::string::npos && ReadMore()) {
        }
        line.assign(buffer_, at_, nl == std::string::npos ? std::string::npos : nl - at_);
        at_ = nl == std::string::npos ? buffer_.size() : nl + 1;
        pieceDone_ = nl == std::string::npos;
        // Dropping the taken part only past 64 KiB saves moving the buffer's remainder for each
        // short line.
        if (at_ > ReadSize) {  // what was taken as lines is let go
          buffer_.erase(0, at_);
          at_ = 0;
        }
      }
      ++lineNo_;
      return true;
    }
    // On to the next piece.
    ++piece_;
    at_ = 0;
    pieceDone_ = false;
    buffer_.clear();
    eof_ = false;
    // Each file is sought when its turn comes: Check has read it to its end, and duplicates of one
    // descriptor share a single position.
    if (piece_ < pieces_.size() && pieces_[piece_].fd >= 0) ::lseek(pieces_[piece_].fd, pieces_[piece_].start, SEEK_SET);
  }
  return false;
}

Event* ScriptStream::Next() {
  // A loop, because a step may give no event: a wait, a blank line, or a text command whose
  // characters come with the next step.
  while (next_ >= script_.events.size()) {
    script_.events.clear();
    next_ = 0;
    if (!runError_.empty()) return nullptr;
    try {
      if (!ParseMore()) return nullptr;
      if (snapName_) {
        // The list holds just this step's events, so each snapshot name is converted once.
        for (Event& e : script_.events) {
          if (e.type == Event::Type::Snap) e.file = snapName_(e.file);
        }
      }
    } catch (const ScriptError& e) {
      // Checked before the run: the file changed since. The run ends here.
      runError_ = e.what();
      // Events the failing command added before its error are dropped, so the end is the one event
      // left; once it is popped, Next gives nullptr.
      script_.events.clear();
      Event end;
      end.type = Event::Type::End;
      end.at = script_.cursor;
      script_.events.push_back(std::move(end));
    }
  }
  return &script_.events[next_];
}

void ScriptStream::Pop() {
  // Next loads an event if none is held, and at the script's end Pop does nothing.
  if (Next() != nullptr) ++next_;
}

}  // namespace pc::headless
