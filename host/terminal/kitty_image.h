// The graphics screen through the kitty graphics protocol (kitty, WezTerm,
// Konsole, ghostty and others): the framebuffer goes as a 16-colour PNG,
// base64 in chunks, under one image id, and the terminal scales it over a
// rectangle of cells.
#pragma once
#include <cstdint>
#include <string>

#include "host/terminal/framebuffer_changes.h"
#include "host/terminal/image_rect.h"

namespace pc::terminal {

// The id of the one image the host shows; sending it again replaces it.
constexpr std::uint32_t KittyImageId = 4030201;
// The id of the start-up query: its answer names it.
constexpr std::uint32_t KittyQueryId = 4030200;
// The id of the start-up check that the terminal edits an image it holds
// (KittyEditQuery): its answer names it.
constexpr std::uint32_t KittyEditId = 4030202;

// The query whether the terminal takes PNG images sent in the escape codes
// themselves: a one-pixel PNG with a=q (checked, never stored or shown). A
// terminal that speaks the protocol answers with KittyQueryId and "OK"
// before it answers the device attributes query sent after it.
std::string KittyQuery();

// The check whether the terminal writes new pixels into an image it holds
// (the protocol's frame editing, which not every terminal of the protocol
// has): a one-pixel image stored under KittyEditId without an answer, a
// pixel written into its first frame, answered with KittyEditId and "OK"
// where that worked, and the image deleted again.
std::string KittyEditQuery();

// The rectangle of cells the picture covers, centred on cols x rows, its
// 4:3 shape kept for cells of cellWidth x cellHeight pixels (a cell taken as
// twice as high as wide when they are 0). In whole cells (1x1 units).
ImageRect KittyPlacement(int cols, int rows, int cellWidth, int cellHeight);

// Appends the commands that show the framebuffer over `cells`: the cursor
// moved to its top left, the PNG sent in chunks of at most 4096 base64
// characters under KittyImageId (which replaces the image sent before), the
// placement over the text without moving the cursor, and no answers asked
// for.
void EncodeKittyImage(const DisplayView& view, const ImageRect& cells, std::string& out);

// Appends the command that writes `part` of the framebuffer (framebuffer
// pixels) into the image KittyImageId the terminal holds, at the same place,
// over what was there (the first frame edited, a=f, its pixels replaced),
// the PNG in chunks as the whole image's; no answer asked for.
void EncodeKittyPart(const DisplayView& view, const PixelRect& part, std::string& out);

// Deletes the image and frees its data in the terminal.
std::string KittyDelete();

// The graphics screen as the one image: the whole image first; then, on a
// terminal that edits images (KittyEditQuery), only the parts that changed
// written into it, else the whole image again. What the terminal holds is
// then always the framebuffer's pixels, placed over the same cells.
class KittyPicture {
 public:
  // The next Update sends the whole image.
  void Invalidate() { valid_ = false; }
  // Appends what brings the terminal's image to the view's over `cells`
  // (KittyPlacement): nothing when no pixel changed.
  void Update(const DisplayView& view, const ImageRect& cells, bool edits, std::string& out);

 private:
  bool valid_ = false;
  ImageRect cells_;
  FramebufferChanges changes_;
};

}  // namespace pc::terminal
