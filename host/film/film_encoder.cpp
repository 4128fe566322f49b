/*
 * Picks a film's format from its path's extension and joins the module's encoder to the file it
 * writes. OpenEncoder makes the file first, then loads the module and hands it the file's
 * descriptor; the returned wrapper owns both. Pictures and sound pass straight through, and the
 * file is committed only after the encoder's Finish returns.
 */
#include "host/film/film_encoder.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "host/film/encoder_loader.h"
#include "host/film/film_error.h"
#include "host/film/film_file.h"

namespace pc::film {
namespace {

// An encoder of the module writing into a film file of the program's, which
// takes its name once the encoder has finished.
class FileFilm final : public FilmEncoder {
 public:
  FileFilm(FilmFile file, std::unique_ptr<FilmEncoder> encoder) : file_(std::move(file)), encoder_(std::move(encoder)) {}
  // The encoder goes before the file it writes.
  ~FileFilm() override { encoder_.reset(); }

  void Start(const FilmPicture& picture) override { encoder_->Start(picture); }
  void Frame(Nanos at, const std::uint32_t* pixels) override { encoder_->Frame(at, pixels); }
  void Sound(const float* samples, std::size_t count) override { encoder_->Sound(samples, count); }
  void Finish(Nanos end) override {
    // If this throws, Commit is not reached and the film never takes its name.
    encoder_->Finish(end);
    file_.Commit();
  }

 private:
  FilmFile file_;
  std::unique_ptr<FilmEncoder> encoder_;
};

}  // namespace

std::optional<FilmKind> KindOf(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path is kept; "a.b/film" gives "film", so a
  // folder's dot is no extension.
  std::string name = path.substr(std::min(path.size(), path.find_last_of('/') + 1));
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == "mp4") return FilmKind::Mp4;
  if (ext == "webm") return FilmKind::WebM;
  if (ext == "webp") return FilmKind::WebP;
  if (ext == "gif") return FilmKind::Gif;
  return std::nullopt;
}

std::unique_ptr<FilmEncoder> OpenEncoder(const std::string& path, const EncoderOptions& options,
                                         std::function<std::string()> nextName) {
  std::optional<FilmKind> kind = KindOf(path);
  if (!kind) throw FilmError(path + ": a film's name ends in .mp4, .webm, .webp or .gif");
  FilmFile file(path, std::move(nextName));
  ModuleEntry open = EncoderModule();
  std::string error;
  // The target is a temporary that ends with this statement, so an encoder needing it later must
  // hold its own copy.
  std::unique_ptr<FilmEncoder> encoder(open(*kind, file.Target(), options, error));
  if (!encoder) throw FilmError(error);
  return std::make_unique<FileFilm>(std::move(file), std::move(encoder));
}

}  // namespace pc::film
